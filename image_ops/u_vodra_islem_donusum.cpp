// Whole-image transforms: mirrors, rotations, inversion and greyscale. Pixels move as whole
// 32-bit words, so alpha travels with its pixel and colour work runs at memory speed.
#include "u_vodra_islem.h"
#include "u_vodra_islem_ic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <emmintrin.h>

using vodra_islem::pixelRow;

namespace {

// Rotation works in square tiles so that both the rows read and the rows written stay in cache;
// a plain loop touches a new cache line (and often a new page) for every pixel of a column.
constexpr int rotationTile = 64;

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

// The shape of the row-by-row in-place operations: 32-bit first, each row's pixel words through
// rowOp(row, width), Modified last.
template <class RowOp> void eachRowInPlace(TBitmap& bmp, RowOp rowOp)
{
    bmp.SetPixelFormat(pf32bit);
    const int w = bmp.Width();
    for (int y = 0; y < bmp.Height(); ++y) {
        rowOp(pixelRow(bmp, y), w);
        vodra_islem::reportRows(y + 1, bmp.Height());
    }
    bmp.SetModified(true);
}

} // namespace

void YatayCevir(TBitmap& Bmp)
{
    eachRowInPlace(Bmp, [](std::uint32_t* row, int w) { std::reverse(row, row + w); });
}

void DikeyCevir(TBitmap& Bmp)
{
    Bmp.SetPixelFormat(pf32bit);
    const int h = Bmp.Height();
    const std::size_t rowBytes = std::size_t(Bmp.Width()) * 4;
    std::vector<std::uint8_t> temp(rowBytes);
    for (int y = 0; y < h / 2; ++y) {
        std::uint8_t* top = Bmp.ScanLine(y);
        std::uint8_t* bottom = Bmp.ScanLine(h - 1 - y);
        std::memcpy(temp.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, temp.data(), rowBytes);
        vodra_islem::reportRows(2 * (y + 1), h);
    }
    Bmp.SetModified(true);
}

// Same pixels as a horizontal then a vertical mirror, in one pass instead of two.
void Dondur180(TBitmap& Bmp)
{
    Bmp.SetPixelFormat(pf32bit);
    const int w = Bmp.Width();
    const int h = Bmp.Height();
    for (int y = 0; y < (h + 1) / 2; ++y) {
        swapMirrored(pixelRow(Bmp, y), pixelRow(Bmp, h - 1 - y), w);
        vodra_islem::reportRows(2 * (y + 1), h);
    }
    Bmp.SetModified(true);
}

namespace {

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

// Destination (dx, dy) takes source (dy, h-1-dx) clockwise, (w-1-dy, dx) otherwise.
class QuarterTurn {
public:
    QuarterTurn(const TBitmap& src, TBitmap& dst, bool clockwise)
        : w(src.Width())
        , h(src.Height())
        , clockwise(clockwise)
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
        for (int dy0 = 0; dy0 < w; dy0 += rotationTile) {
            for (int dx0 = 0; dx0 < h; dx0 += rotationTile)
                turnTile(
                    dx0, dy0, std::min(dx0 + rotationTile, h), std::min(dy0 + rotationTile, w));
            vodra_islem::reportRows(std::min(dy0 + rotationTile, w), w);
        }
    }

private:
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

    // The 4 x 4 destination block at (dx, dy): four source rows, turned in registers.
    void turnBlock(int dx, int dy)
    {
        if (clockwise) {
            __m128i r0 = load4(source[std::size_t(h - 1 - dx)] + dy);
            __m128i r1 = load4(source[std::size_t(h - 2 - dx)] + dy);
            __m128i r2 = load4(source[std::size_t(h - 3 - dx)] + dy);
            __m128i r3 = load4(source[std::size_t(h - 4 - dx)] + dy);
            transpose4(r0, r1, r2, r3);
            store4(target[std::size_t(dy)] + dx, r0);
            store4(target[std::size_t(dy + 1)] + dx, r1);
            store4(target[std::size_t(dy + 2)] + dx, r2);
            store4(target[std::size_t(dy + 3)] + dx, r3);
        } else {
            const int sx = w - 4 - dy;
            __m128i r0 = load4(source[std::size_t(dx)] + sx);
            __m128i r1 = load4(source[std::size_t(dx + 1)] + sx);
            __m128i r2 = load4(source[std::size_t(dx + 2)] + sx);
            __m128i r3 = load4(source[std::size_t(dx + 3)] + sx);
            transpose4(r0, r1, r2, r3);
            store4(target[std::size_t(dy + 3)] + dx, r0);
            store4(target[std::size_t(dy + 2)] + dx, r1);
            store4(target[std::size_t(dy + 1)] + dx, r2);
            store4(target[std::size_t(dy)] + dx, r3);
        }
    }

    void turnPixels(int dx0, int dx1, int dy)
    {
        std::uint32_t* out = target[std::size_t(dy)];
        for (int dx = dx0; dx < dx1; ++dx)
            out[dx] = clockwise ? source[std::size_t(h - 1 - dx)][dy]
                                : source[std::size_t(dx)][w - 1 - dy];
    }

    const int w;
    const int h;
    const bool clockwise;
    std::vector<const std::uint32_t*> source;
    std::vector<std::uint32_t*> target;
};

} // namespace

std::unique_ptr<TBitmap> Dondur90(TBitmap& Bmp, bool SaatYonunde)
{
    Bmp.SetPixelFormat(pf32bit);
    auto d = vodra_islem::bitmapToOverwrite(Bmp.Height(), Bmp.Width());
    QuarterTurn(std::as_const(Bmp), *d, SaatYonunde).run();
    return d;
}

void TersRenk(TBitmap& Bmp)
{
    eachRowInPlace(Bmp, [](std::uint32_t* row, int w) {
        for (int x = 0; x < w; ++x)
            row[x] ^= 0x00FFFFFFu;
    });
}

namespace {

std::uint32_t greyPixel(std::uint32_t p)
{
    const std::uint32_t g
        = (77 * ((p >> 16) & 0xFF) + 150 * ((p >> 8) & 0xFF) + 29 * (p & 0xFF)) >> 8;
    return (p & 0xFF000000u) | (g * 0x010101u);
}

// Four pixels at once: 16-bit channels, multiply-add of the weights into 32-bit sums, the same
// integer arithmetic as greyPixel.
__m128i greyPixels(__m128i px)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_setr_epi16(29, 150, 77, 0, 29, 150, 77, 0);
    const __m128 lo = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(px, zero), weights));
    const __m128 hi = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(px, zero), weights));
    // Each pixel left two partial sums (29 B + 150 G, 77 R); add them.
    const __m128i sum
        = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))),
            _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m128i g = _mm_srli_epi32(sum, 8);
    const __m128i grey = _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 8)), _mm_slli_epi32(g, 16));
    return _mm_or_si128(grey, _mm_and_si128(px, _mm_set1_epi32(int(0xFF000000u))));
}

void greyRow(std::uint32_t* row, int w)
{
    int x = 0;
    for (; x + 4 <= w; x += 4)
        store4(row + x, greyPixels(load4(row + x)));
    for (; x < w; ++x)
        row[x] = greyPixel(row[x]);
}

} // namespace

void GriTonlama(TBitmap& Bmp) { eachRowInPlace(Bmp, greyRow); }
