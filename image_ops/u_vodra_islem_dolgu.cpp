// Flood fill: a scan-line fill over an explicit point stack and a visited map, so neither the
// call depth nor the stack grows with the size of the region.
#include "u_vodra_islem.h"
#include "u_vodra_islem_ic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct FillPoint {
    std::int32_t x;
    std::int32_t y;
};

// Zero-filled map of one byte per pixel; calloc hands big blocks over as untouched zero pages.
struct VisitedMap {
    explicit VisitedMap(std::size_t bytes)
        : bytes(static_cast<std::uint8_t*>(std::calloc(bytes, 1)))
    {
        if (!this->bytes)
            throw PlatformError(QStringLiteral("Out of memory"));
    }
    ~VisitedMap() { std::free(bytes); }
    VisitedMap(const VisitedMap&) = delete;
    VisitedMap& operator=(const VisitedMap&) = delete;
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

// One fill with the colour test baked in; sameColour(word) compares with the target colour.
template <class SameColour> class ScanlineFill {
public:
    ScanlineFill(TBitmap& bmp, std::uint32_t fill, SameColour sameColour)
        : w(bmp.Width())
        , h(bmp.Height())
        , fill(fill)
        , sameColour(sameColour)
        , rows(std::size_t(h))
        , visited(std::size_t(w) * std::size_t(h))
    {
        for (int y = 0; y < h; ++y)
            rows[std::size_t(y)] = vodra_islem::pixelRow(bmp, y);
    }

    void run(int seedX, int seedY)
    {
        PointStack stack;
        stack.push(seedX, seedY);
        while (!stack.empty()) {
            const FillPoint p = stack.pop();
            if (!matches(p.x, p.y))
                continue; // its run was painted after it was pushed
            int left = p.x;
            while (left > 0 && matches(left - 1, p.y))
                --left;
            int right = p.x;
            while (right < w - 1 && matches(right + 1, p.y))
                ++right;
            paintRun(left, right, p.y);
            pushNeighbourRuns(stack, left, right, p.y);
        }
    }

private:
    std::size_t index(int x, int y) const { return std::size_t(y) * std::size_t(w) + std::size_t(x); }

    bool matches(int x, int y) const
    {
        return visited.bytes[index(x, y)] == 0 && sameColour(rows[std::size_t(y)][x]);
    }

    void paintRun(int left, int right, int y)
    {
        const std::size_t n = std::size_t(right - left + 1);
        std::fill_n(rows[std::size_t(y)] + left, n, fill);
        std::memset(visited.bytes + index(left, y), 1, n);
    }

    // One push per run of matching pixels in the rows above and below: its leftmost pixel
    // within left..right. The previous column's test is reused; pushing paints nothing.
    void pushNeighbourRuns(PointStack& stack, int left, int right, int y)
    {
        bool aboveBefore = false;
        bool belowBefore = false;
        for (int i = left; i <= right; ++i) {
            if (y > 0) {
                const bool above = matches(i, y - 1);
                if (above && (i == left || !aboveBefore))
                    stack.push(i, y - 1);
                aboveBefore = above;
            }
            if (y < h - 1) {
                const bool below = matches(i, y + 1);
                if (below && (i == left || !belowBefore))
                    stack.push(i, y + 1);
                belowBefore = below;
            }
        }
    }

    const int w;
    const int h;
    const std::uint32_t fill;
    const SameColour sameColour;
    std::vector<std::uint32_t*> rows;
    VisitedMap visited;
};

template <class SameColour>
void fillFrom(TBitmap& bmp, int x, int y, std::uint32_t fill, SameColour sameColour)
{
    ScanlineFill<SameColour>(bmp, fill, sameColour).run(x, y);
}

int channel(std::uint32_t word, int shift) { return int((word >> shift) & 0xFF); }

} // namespace

void DolguUygula(TBitmap& Bmp, int X, int Y, TColor Renk, int Tolerans)
{
    if (X < 0 || Y < 0 || X >= Bmp.Width() || Y >= Bmp.Height())
        return;
    Bmp.SetPixelFormat(pf32bit);
    const std::uint32_t target = vodra_islem::pixelRow(Bmp, Y)[X];
    const std::uint32_t fill = BGRARenk(Renk);
    constexpr std::uint32_t rgbMask = 0x00FFFFFFu;
    if (Tolerans == 0 && (target & rgbMask) == (fill & rgbMask))
        return;

    if (Tolerans == 0) {
        fillFrom(Bmp, X, Y, fill, [target](std::uint32_t p) { return ((p ^ target) & rgbMask) == 0; });
    } else {
        fillFrom(Bmp, X, Y, fill, [target, Tolerans](std::uint32_t p) {
            return std::abs(channel(p, 16) - channel(target, 16)) <= Tolerans
                && std::abs(channel(p, 8) - channel(target, 8)) <= Tolerans
                && std::abs(channel(p, 0) - channel(target, 0)) <= Tolerans;
        });
    }
    Bmp.SetModified(true);
}
