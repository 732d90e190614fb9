// SPDX-License-Identifier: GPL-3.0-or-later
// Flood fill: a scan-line fill over an explicit point stack and a visited map, so neither the
// call depth nor the stack grows with the size of the region.
#include "u_vodra_islem.h"
#include "u_vodra_islem_ic.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

// Red, green and blue of a pixel word: alpha never counts in a fill.
constexpr std::uint32_t rgbMask = 0x00FFFFFFu;

struct FillPoint {
    std::int32_t x;
    std::int32_t y;
};

// One bit per pixel, all clear at the start, set once the pixel is painted. Bits rather than
// bytes: the pages of a fresh map must be cleared by the system, and for a 16000 x 16000 image a
// byte map (256 MB) took longer to clear than the fill itself. A big map is backed by huge
// pages, since the fill reads each part of it before writing there.
class VisitedMap {
public:
    explicit VisitedMap(std::size_t pixels)
        : block(pixels / 8 + 8) // slack for reading 4 bytes at the last bit
        , bytes(block.data())
    {
    }
    VisitedMap(const VisitedMap&) = delete;
    VisitedMap& operator=(const VisitedMap&) = delete;

    bool test(std::size_t i) const { return bytes[i >> 3] >> (i & 7) & 1; }

    // Bits i .. i + 15 as bits 0 .. 15.
    std::uint32_t sixteen(std::size_t i) const
    {
        std::uint32_t word;
        std::memcpy(&word, bytes + (i >> 3), 4);
        return (word >> (i & 7)) & 0xFFFF;
    }

    void setRange(std::size_t i, std::size_t n)
    {
        for (; n > 0 && (i & 7) != 0; ++i, --n)
            bytes[i >> 3] |= std::uint8_t(1u << (i & 7));
        std::memset(bytes + (i >> 3), 0xFF, n >> 3);
        i += n & ~std::size_t(7);
        for (n &= 7; n > 0; ++i, --n)
            bytes[i >> 3] |= std::uint8_t(1u << (i & 7));
    }

private:
    ZeroedBlock block;
    std::uint8_t* bytes;
};

// Grows to capacity * 2 + 64 when full and never shrinks during one fill.
class PointStack {
public:
    void push(std::int32_t x, std::int32_t y)
    {
        if (points.size() == points.capacity())
            points.reserve(points.capacity() * 2 + 64);
        points.push_back(FillPoint { x, y });
    }
    bool empty() const { return points.empty(); }
    FillPoint pop()
    {
        const FillPoint p = points.back();
        points.pop_back();
        return p;
    }

private:
    std::vector<FillPoint> points;
};

// One fill. Pixels match when unvisited and each of red, green and blue lies within the
// tolerance of the target's (alpha never counts). Long runs are tested sixteen pixels at a time;
// the scalar test handles short runs and the ends of runs and rows. Both give the same answers.
// The visited map is kept only where a painted pixel could match again, that is when the fill
// colour itself lies within the tolerance of the target; otherwise its colour tells already.
class ScanlineFill {
public:
    ScanlineFill(TBitmap& bmp, std::uint32_t target, std::uint32_t fill, int tolerance)
        : w(bmp.Width())
        , h(bmp.Height())
        , target(target)
        , fill(fill)
        , tolerance(tolerance)
        , rows(std::size_t(h))
        , target4(_mm_set1_epi32(int(target)))
        , tolerance4(_mm_set1_epi8(char(std::uint8_t(std::min(tolerance, 255)))))
    {
        for (int y = 0; y < h; ++y)
            rows[std::size_t(y)] = vodra_islem::pixelRow(bmp, y);
        if (colourMatches(fill))
            visited.emplace(std::size_t(w) * std::size_t(h));
    }

    // The pixels painted lie in this rectangle (empty before the first run is painted).
    TRect painted() const { return bounds; }

    void run(int seedX, int seedY)
    {
        PointStack stack;
        stack.push(seedX, seedY);
        while (!stack.empty())
            fillRunAt(stack.pop(), stack);
    }

private:
    static constexpr int block = 16;
    static constexpr std::uint32_t fullBlock = 0xFFFF;

    void fillRunAt(FillPoint p, PointStack& stack)
    {
        if (!matches(p.x, p.y))
            return; // its run was painted after it was pushed
        const int left = extendLeft(p.x, p.y);
        const int right = extendRight(p.x, p.y);
        paintRun(left, right, p.y);
        pushNeighbourRuns(stack, left, right, p.y);
    }

    std::size_t index(int x, int y) const
    {
        return std::size_t(y) * std::size_t(w) + std::size_t(x);
    }

    static int channel(std::uint32_t word, int shift) { return int((word >> shift) & 0xFF); }

    bool colourMatches(std::uint32_t p) const
    {
        if (tolerance == 0)
            return ((p ^ target) & rgbMask) == 0;
        return std::abs(channel(p, 16) - channel(target, 16)) <= tolerance
            && std::abs(channel(p, 8) - channel(target, 8)) <= tolerance
            && std::abs(channel(p, 0) - channel(target, 0)) <= tolerance;
    }

    bool matches(int x, int y) const
    {
        if (visited && visited->test(index(x, y)))
            return false;
        return colourMatches(rows[std::size_t(y)][x]);
    }

    // All-ones lanes for those of the four pixels at p whose colours are within tolerance.
    __m128i colourOk4(const std::uint32_t* p) const
    {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i diff = _mm_or_si128(_mm_subs_epu8(px, target4), _mm_subs_epu8(target4, px));
        const __m128i over
            = _mm_and_si128(_mm_subs_epu8(diff, tolerance4), _mm_set1_epi32(int(rgbMask)));
        return _mm_cmpeq_epi32(over, _mm_setzero_si128());
    }

    // Bit k set when pixel (x + k, y) matches, for k = 0..15; the sixteen must lie in the row.
    std::uint32_t matchMask16(int x, int y) const
    {
        const std::uint32_t* p = rows[std::size_t(y)] + x;
        const __m128i ok = _mm_packs_epi16(_mm_packs_epi32(colourOk4(p), colourOk4(p + 4)),
            _mm_packs_epi32(colourOk4(p + 8), colourOk4(p + 12)));
        const std::uint32_t mask = std::uint32_t(_mm_movemask_epi8(ok));
        return visited ? mask & ~visited->sixteen(index(x, y)) : mask;
    }

    // Runs of a maze or a drawing are mostly short: a few pixels the plain way before the
    // sixteen-pixel tests, which would read the neighbouring memory for nothing.
    static constexpr int shortRun = 8;

    int extendLeft(int x, int y) const
    {
        int left = x;
        for (int n = 0; n < shortRun && left > 0; ++n, --left)
            if (!matches(left - 1, y))
                return left;
        while (left >= block) {
            const std::uint32_t m = matchMask16(left - block, y); // bit 15 is pixel left - 1
            if (m != fullBlock)
                return left - std::countl_one(std::uint16_t(m));
            left -= block;
        }
        while (left > 0 && matches(left - 1, y))
            --left;
        return left;
    }

    int extendRight(int x, int y) const
    {
        int right = x;
        for (int n = 0; n < shortRun && right < w - 1; ++n, ++right)
            if (!matches(right + 1, y))
                return right;
        while (right + block <= w - 1) {
            const std::uint32_t m = matchMask16(right + 1, y);
            if (m != fullBlock)
                return right + std::countr_one(m);
            right += block;
        }
        while (right < w - 1 && matches(right + 1, y))
            ++right;
        return right;
    }

    void paintRun(int left, int right, int y)
    {
        const std::size_t n = std::size_t(right - left + 1);
        std::fill_n(rows[std::size_t(y)] + left, n, fill);
        if (visited)
            visited->setRange(index(left, y), n);
        if (bounds.IsEmpty()) {
            bounds = TRect { left, y, right + 1, y + 1 };
            return;
        }
        bounds.Left = std::min(bounds.Left, left);
        bounds.Right = std::max(bounds.Right, right + 1);
        bounds.Top = std::min(bounds.Top, y);
        bounds.Bottom = std::max(bounds.Bottom, y + 1);
    }

    // The pushed point's run will read its own row and the next one further on: ask for both
    // now, so they arrive while the points popped before it are filled.
    void push(PointStack& stack, int x, int y, int step)
    {
        _mm_prefetch(reinterpret_cast<const char*>(rows[std::size_t(y)] + x), _MM_HINT_T0);
        const int beyond = y + step;
        if (beyond >= 0 && beyond < h)
            _mm_prefetch(reinterpret_cast<const char*>(rows[std::size_t(beyond)] + x), _MM_HINT_T0);
        stack.push(x, y);
    }

    // One push per run of matching pixels in the rows above and below: its leftmost pixel
    // within left..right, in increasing order, above before below. A run starts where a pixel
    // matches and the one before it (none at `left`) does not. Pushing paints nothing, so the
    // previous column's answer still holds.
    void pushNeighbourRuns(PointStack& stack, int left, int right, int y)
    {
        const bool hasAbove = y > 0;
        const bool hasBelow = y < h - 1;
        std::uint32_t aboveBefore = 0;
        std::uint32_t belowBefore = 0;
        int i = left;
        for (; i + block - 1 <= right; i += block) {
            const std::uint32_t above = hasAbove ? matchMask16(i, y - 1) : 0;
            const std::uint32_t below = hasBelow ? matchMask16(i, y + 1) : 0;
            const std::uint32_t aboveStarts = above & ~((above << 1) | aboveBefore);
            const std::uint32_t belowStarts = below & ~((below << 1) | belowBefore);
            for (std::uint32_t starts = aboveStarts | belowStarts; starts; starts &= starts - 1) {
                const int k = std::countr_zero(starts);
                if (aboveStarts >> k & 1)
                    push(stack, i + k, y - 1, -1);
                if (belowStarts >> k & 1)
                    push(stack, i + k, y + 1, 1);
            }
            aboveBefore = above >> (block - 1);
            belowBefore = below >> (block - 1);
        }
        for (; i <= right; ++i) {
            const std::uint32_t above = hasAbove && matches(i, y - 1);
            if (above && !aboveBefore)
                push(stack, i, y - 1, -1);
            const std::uint32_t below = hasBelow && matches(i, y + 1);
            if (below && !belowBefore)
                push(stack, i, y + 1, 1);
            aboveBefore = above;
            belowBefore = below;
        }
    }

    const int w;
    const int h;
    const std::uint32_t target;
    const std::uint32_t fill;
    const int tolerance;
    std::vector<std::uint32_t*> rows;
    std::optional<VisitedMap> visited;
    const __m128i target4;
    const __m128i tolerance4;
    TRect bounds;
};

} // namespace

TRect DolguUygula(TBitmap& Bmp, int X, int Y, TColor Renk, int Tolerans)
{
    if (X < 0 || Y < 0 || X >= Bmp.Width() || Y >= Bmp.Height())
        return {};
    Bmp.SetPixelFormat(pf32bit);
    const std::uint32_t target = vodra_islem::pixelRow(Bmp, Y)[X];
    const std::uint32_t fill = BGRARenk(Renk);
    if (Tolerans == 0 && (target & rgbMask) == (fill & rgbMask))
        return {};
    // Under a negative tolerance not even the seed matches: the fill paints nothing.
    TRect painted;
    if (Tolerans >= 0) {
        ScanlineFill fillRegion(Bmp, target, fill, Tolerans);
        fillRegion.run(X, Y);
        painted = fillRegion.painted();
    }
    Bmp.SetModified(true);
    return painted;
}
