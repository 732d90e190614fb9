// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_turns.h"

#include "platform_progress.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include <emmintrin.h>

namespace {

std::uint32_t* pixelRow(TBitmap& bitmap, int y)
{
    return reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(y));
}

const std::uint32_t* pixelRow(const TBitmap& bitmap, int y)
{
    return reinterpret_cast<const std::uint32_t*>(bitmap.ScanLine(y));
}

void mirrorLeftRight(TBitmap& bitmap)
{
    const int w = bitmap.Width();
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint32_t* row = pixelRow(bitmap, y);
        std::reverse(row, row + w);
        reportRows(y + 1, bitmap.Height());
    }
}

void mirrorTopBottom(TBitmap& bitmap)
{
    const int h = bitmap.Height();
    const std::size_t rowBytes = std::size_t(bitmap.Width()) * 4;
    std::vector<std::uint8_t> temp(rowBytes);
    for (int y = 0; y < h / 2; ++y) {
        std::uint8_t* top = bitmap.ScanLine(y);
        std::uint8_t* bottom = bitmap.ScanLine(h - 1 - y);
        std::memcpy(temp.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, temp.data(), rowBytes);
        reportRows(2 * (y + 1), h);
    }
}

// Swaps row a with the mirror image of row b (a may equal b: that row is mirrored in place).
void swapMirrored(std::uint32_t* a, std::uint32_t* b, int w)
{
    if (a == b) {
        std::reverse(a, a + w);
        return;
    }
    for (int i = 0; i < w; ++i)
        std::swap(a[i], b[w - 1 - i]);
}

// The same pixels as a mirror left to right and one top to bottom, in one pass instead of two.
void turn180(TBitmap& bitmap)
{
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    for (int y = 0; y < (h + 1) / 2; ++y) {
        swapMirrored(pixelRow(bitmap, y), pixelRow(bitmap, h - 1 - y), w);
        reportRows(2 * (y + 1), h);
    }
}

// Turning across works in square tiles so that both the rows read and the rows written stay in
// cache; a plain loop touches a new cache line (and often a new page) for every pixel of a
// column.
constexpr int tileSide = 64;

// Turns 4 x 4 words: on return a, b, c, d hold what were the columns of the rows a, b, c, d.
void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
    const __m128i ab0 = _mm_unpacklo_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d);
    const __m128i ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd1 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab0, cd0);
    b = _mm_unpackhi_epi64(ab0, cd0);
    c = _mm_unpacklo_epi64(ab1, cd1);
    d = _mm_unpackhi_epi64(ab1, cd1);
}

__m128i load4(const std::uint32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void store4(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Destination (dx, dy) takes source (sx, sy) with sx = dy and sy = dx, each counted from the far
// side instead when its flag says so: the transpose has neither, the clockwise turn
// fromBottom, the anticlockwise one fromRight, the transverse both. The flags are template
// arguments so that the inner loops carry no test.
template <bool fromRight, bool fromBottom> class TurnAcross {
public:
    TurnAcross(const TBitmap& src, TBitmap& dst)
        : w(src.Width())
        , h(src.Height())
        , source(std::size_t(h))
        , target(std::size_t(w))
    {
        for (int y = 0; y < h; ++y)
            source[std::size_t(y)] = pixelRow(src, y);
        for (int y = 0; y < w; ++y)
            target[std::size_t(y)] = pixelRow(dst, y);
    }

    void run()
    {
        for (int dy0 = 0; dy0 < w; dy0 += tileSide) {
            for (int dx0 = 0; dx0 < h; dx0 += tileSide)
                turnTile(dx0, dy0, std::min(dx0 + tileSide, h), std::min(dy0 + tileSide, w));
            reportRows(std::min(dy0 + tileSide, w), w);
        }
    }

private:
    int sourceRow(int dx) const { return fromBottom ? h - 1 - dx : dx; }
    int sourceColumn(int dy) const { return fromRight ? w - 1 - dy : dy; }

    void turnTile(int dx0, int dy0, int dx1, int dy1)
    {
        int dy = dy0;
        for (; dy + 4 <= dy1; dy += 4) {
            int dx = dx0;
            for (; dx + 4 <= dx1; dx += 4)
                turnBlock(dx, dy);
            for (int j = 0; j < 4; ++j)
                turnPixels(dx, dx1, dy + j);
        }
        for (; dy < dy1; ++dy)
            turnPixels(dx0, dx1, dy);
    }

    // The 4 x 4 destination block at (dx, dy): four source rows, turned in registers. Word k of
    // each load is source column first + k, which lands in destination row dy + k, or dy + 3 - k
    // when the columns are counted from the right.
    void turnBlock(int dx, int dy)
    {
        const int first = fromRight ? w - 4 - dy : dy;
        __m128i r0 = load4(source[std::size_t(sourceRow(dx))] + first);
        __m128i r1 = load4(source[std::size_t(sourceRow(dx + 1))] + first);
        __m128i r2 = load4(source[std::size_t(sourceRow(dx + 2))] + first);
        __m128i r3 = load4(source[std::size_t(sourceRow(dx + 3))] + first);
        transpose4(r0, r1, r2, r3);
        store4(target[std::size_t(fromRight ? dy + 3 : dy)] + dx, r0);
        store4(target[std::size_t(fromRight ? dy + 2 : dy + 1)] + dx, r1);
        store4(target[std::size_t(fromRight ? dy + 1 : dy + 2)] + dx, r2);
        store4(target[std::size_t(fromRight ? dy : dy + 3)] + dx, r3);
    }

    void turnPixels(int dx0, int dx1, int dy)
    {
        std::uint32_t* out = target[std::size_t(dy)];
        const int sx = sourceColumn(dy);
        for (int dx = dx0; dx < dx1; ++dx)
            out[dx] = source[std::size_t(sourceRow(dx))][sx];
    }

    const int w;
    const int h;
    std::vector<const std::uint32_t*> source;
    std::vector<std::uint32_t*> target;
};

template <bool fromRight, bool fromBottom> void turnAcross(const TBitmap& src, TBitmap& dst)
{
    TurnAcross<fromRight, fromBottom>(src, dst).run();
}

} // namespace

bool swapsSides(PixelTurn turn)
{
    return turn != PixelTurn::MirrorLeftRight && turn != PixelTurn::MirrorTopBottom
        && turn != PixelTurn::Turn180;
}

void turnInPlace(TBitmap& bitmap, PixelTurn turn)
{
    assert(bitmap.PixelFormat() == pf32bit && !swapsSides(turn));
    switch (turn) {
    case PixelTurn::MirrorLeftRight:
        mirrorLeftRight(bitmap);
        break;
    case PixelTurn::MirrorTopBottom:
        mirrorTopBottom(bitmap);
        break;
    case PixelTurn::Turn180:
        turn180(bitmap);
        break;
    default:
        break;
    }
}

// Every destination pixel is written, so the new bitmap skips the white fill.
std::unique_ptr<TBitmap> turnedAcross(const TBitmap& source, PixelTurn turn)
{
    assert(source.PixelFormat() == pf32bit && swapsSides(turn));
    auto turned = std::make_unique<TBitmap>();
    turned->SetPixelFormat(pf32bit);
    turned->SetSizeForOverwrite(source.Height(), source.Width());
    switch (turn) {
    case PixelTurn::Transpose:
        turnAcross<false, false>(source, *turned);
        break;
    case PixelTurn::TurnClockwise:
        turnAcross<false, true>(source, *turned);
        break;
    case PixelTurn::TurnAnticlockwise:
        turnAcross<true, false>(source, *turned);
        break;
    case PixelTurn::Transverse:
        turnAcross<true, true>(source, *turned);
        break;
    default:
        break;
    }
    return turned;
}
