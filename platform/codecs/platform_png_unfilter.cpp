// Sub, Average and Paeth depend on the byte one pixel to the left, so a row is restored pixel by
// pixel; with AVX2 each pixel's bytes go through the step together in one register (Paeth in
// 16-bit lanes), and Average keeps the complement of the running pixel, which makes its step a
// byte average and a subtraction. Sub, and Paeth under a flat stretch of the row above, restore
// 16 bytes at once as a running sum.
#include "platform_png_unfilter.h"

#include <cstdlib>
#include <cstring>

#include <immintrin.h>

namespace {

enum Filter : std::uint8_t { none, sub, up, average, paeth };

std::uint8_t paethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

void restoreUp(const std::uint8_t* f, const std::uint8_t* prior, std::uint8_t* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::uint8_t(f[i] + prior[i]);
}

// Any bytes per pixel, one byte at a time.
void restoreBytewise(Filter filter, const std::uint8_t* f, const std::uint8_t* prior,
    std::uint8_t* out, std::size_t n, std::size_t bpp)
{
    const std::size_t first = bpp < n ? bpp : n;
    for (std::size_t i = 0; i < first; ++i) {
        const int b = prior[i];
        const int predicted = filter == average ? b >> 1 : filter == paeth ? b : 0;
        out[i] = std::uint8_t(f[i] + predicted);
    }
    for (std::size_t i = first; i < n; ++i) {
        const int a = out[i - bpp], b = prior[i], c = prior[i - bpp];
        const int predicted = filter == sub ? a
            : filter == average             ? (a + b) >> 1
                                            : paethPredictor(a, b, c);
        out[i] = std::uint8_t(f[i] + predicted);
    }
}

// --- AVX2 -----------------------------------------------------------------------------------

// A block is as many whole pixels as 16 bytes hold; a pixel's bytes are worked on in the low
// lanes of a register, the block's registers shifted down one pixel at a time.
template <int Bpp> constexpr int blockPixels = 16 / Bpp;
template <int Bpp> constexpr int blockBytes = blockPixels<Bpp>* Bpp;

[[gnu::target("avx2")]] __m128i load16(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One pixel's own bytes, for the last pixels of a row, where a whole register would read past it.
template <int Bpp> [[gnu::target("avx2")]] __m128i loadPixel(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    std::memcpy(&v, p, Bpp);
    return _mm_cvtsi64_si128(std::int64_t(v));
}

// Whole 4 or 8 bytes: those past the pixel are the next pixel's, written again next, or the
// row's slack.
template <int Bpp> [[gnu::target("avx2")]] void storePixel(std::uint8_t* p, __m128i v)
{
    if constexpr (Bpp <= 4) {
        const std::int32_t w = _mm_cvtsi128_si32(v);
        std::memcpy(p, &w, 4);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    }
}

template <int Bpp> [[gnu::target("avx2")]] __m128i firstPixel(__m128i v)
{
    return _mm_and_si128(v, _mm_srli_si128(_mm_set1_epi8(-1), 16 - Bpp));
}

template <int Bpp> [[gnu::target("avx2")]] __m128i lastPixelOfBlock(__m128i v)
{
    return firstPixel<Bpp>(_mm_srli_si128(v, blockBytes<Bpp> - Bpp));
}

// Each pixel of the block plus the one before, from a (the pixel left of the block, alone in
// the low lanes) on: Sub's restoration of a whole block at once.
template <int Bpp> [[gnu::target("avx2")]] __m128i runningSum(__m128i f, __m128i a)
{
    __m128i v = _mm_add_epi8(f, a);
    v = _mm_add_epi8(v, _mm_slli_si128(v, Bpp));
    if constexpr (2 * Bpp < blockBytes<Bpp>)
        v = _mm_add_epi8(v, _mm_slli_si128(v, 2 * Bpp));
    if constexpr (4 * Bpp < blockBytes<Bpp>)
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4 * Bpp));
    if constexpr (8 * Bpp < blockBytes<Bpp>)
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8 * Bpp));
    return v;
}

// The block's pixels one by one through step.pixel(f, b, c): filtered, above, above-left.
template <int Bpp, class Step>
[[gnu::target("avx2")]] void pixelByPixel(
    Step& step, const std::uint8_t* f, const std::uint8_t* prior, std::uint8_t* out)
{
    __m128i fv = load16(f), bv = load16(prior), cv = load16(prior - Bpp);
    for (int k = 0; k < blockPixels<Bpp>; ++k) {
        storePixel<Bpp>(out + k * Bpp, step.pixel(fv, bv, cv));
        fv = _mm_srli_si128(fv, Bpp);
        bv = _mm_srli_si128(bv, Bpp);
        cv = _mm_srli_si128(cv, Bpp);
    }
}

struct SubStep {
    __m128i a = _mm_setzero_si128();
    template <int Bpp>
    [[gnu::target("avx2")]] void block(
        const std::uint8_t* f, const std::uint8_t*, std::uint8_t* out)
    {
        const __m128i v = runningSum<Bpp>(load16(f), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        a = lastPixelOfBlock<Bpp>(v);
    }
    [[gnu::target("avx2")]] __m128i pixel(__m128i f, __m128i, __m128i)
    {
        a = _mm_add_epi8(a, f);
        return a;
    }
};

// floor((a + b) / 2) is ~avg(~a, ~b), with avg rounding up: keeping na = ~a, the next pixel's
// complement is avg(na, ~b) - f.
struct AverageStep {
    __m128i na = _mm_set1_epi8(-1);
    template <int Bpp>
    [[gnu::target("avx2")]] void block(
        const std::uint8_t* f, const std::uint8_t* prior, std::uint8_t* out)
    {
        pixelByPixel<Bpp>(*this, f, prior, out);
    }
    [[gnu::target("avx2")]] __m128i pixel(__m128i f, __m128i b, __m128i)
    {
        const __m128i ones = _mm_set1_epi8(-1);
        na = _mm_sub_epi8(_mm_avg_epu8(na, _mm_xor_si128(b, ones)), f);
        return _mm_xor_si128(na, ones);
    }
};

// The Paeth predictor in 16-bit lanes.
[[gnu::target("avx2")]] __m128i paeth16(__m128i a, __m128i b, __m128i c)
{
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_abs_epi16(bc), pb = _mm_abs_epi16(ac);
    const __m128i pc = _mm_abs_epi16(_mm_add_epi16(bc, ac));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i bOrC = _mm_blendv_epi8(b, c, _mm_cmpgt_epi16(pb, pc));
    return _mm_blendv_epi8(a, bOrC, notA);
}

// Where the row above is the same one pixel apart (b = c, as over flat colour), Paeth predicts
// the pixel to the left, and the block is restored as Sub restores it.
struct PaethStep {
    __m128i a = _mm_setzero_si128(); // 16-bit lanes
    template <int Bpp>
    [[gnu::target("avx2")]] void block(
        const std::uint8_t* f, const std::uint8_t* prior, std::uint8_t* out)
    {
        constexpr unsigned blockMask = (1u << blockBytes<Bpp>)-1;
        const unsigned same
            = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(prior), load16(prior - Bpp))));
        if ((same & blockMask) != blockMask)
            return pixelByPixel<Bpp>(*this, f, prior, out);
        const __m128i v = runningSum<Bpp>(load16(f), firstPixel<Bpp>(_mm_packus_epi16(a, a)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        a = _mm_cvtepu8_epi16(lastPixelOfBlock<Bpp>(v));
    }
    [[gnu::target("avx2")]] __m128i pixel(__m128i f, __m128i above, __m128i aboveLeft)
    {
        const __m128i predicted
            = paeth16(a, _mm_cvtepu8_epi16(above), _mm_cvtepu8_epi16(aboveLeft));
        const __m128i x = _mm_add_epi8(_mm_packus_epi16(predicted, predicted), f);
        a = _mm_cvtepu8_epi16(x);
        return x;
    }
};

// Whole blocks while 16 bytes are left to read, then pixel by pixel.
template <int Bpp, class Step>
[[gnu::target("avx2")]] void eachBlock(
    const std::uint8_t* filtered, const std::uint8_t* prior, std::uint8_t* out, std::size_t n)
{
    Step step;
    std::size_t i = 0;
    for (; i + 16 <= n; i += blockBytes<Bpp>)
        step.template block<Bpp>(filtered + i, prior + i, out + i);
    for (; i < n; i += Bpp)
        storePixel<Bpp>(out + i,
            step.pixel(loadPixel<Bpp>(filtered + i), loadPixel<Bpp>(prior + i),
                loadPixel<Bpp>(prior + i - Bpp)));
}

template <int Bpp>
[[gnu::target("avx2")]] void restoreAvx2(Filter filter, const std::uint8_t* filtered,
    const std::uint8_t* prior, std::uint8_t* out, std::size_t n)
{
    if (filter == sub)
        eachBlock<Bpp, SubStep>(filtered, prior, out, n);
    else if (filter == average)
        eachBlock<Bpp, AverageStep>(filtered, prior, out, n);
    else
        eachBlock<Bpp, PaethStep>(filtered, prior, out, n);
}

const bool haveAvx2 = __builtin_cpu_supports("avx2");

// Sub, Average or Paeth.
void restoreAlongRow(Filter filter, const std::uint8_t* filtered, const std::uint8_t* prior,
    std::uint8_t* out, std::size_t n, int bpp)
{
    if (haveAvx2) {
        switch (bpp) {
        case 1:
            return restoreAvx2<1>(filter, filtered, prior, out, n);
        case 2:
            return restoreAvx2<2>(filter, filtered, prior, out, n);
        case 3:
            return restoreAvx2<3>(filter, filtered, prior, out, n);
        default:
            break;
        }
    }
    restoreBytewise(filter, filtered, prior, out, n, std::size_t(bpp));
}

} // namespace

bool unfilterRow(std::uint8_t filter, const std::uint8_t* filtered, const std::uint8_t* prior,
    std::uint8_t* out, std::size_t rowBytes, int bpp)
{
    switch (filter) {
    case none:
        std::memcpy(out, filtered, rowBytes);
        return true;
    case up:
        restoreUp(filtered, prior, out, rowBytes);
        return true;
    case sub:
    case average:
    case paeth:
        restoreAlongRow(Filter(filter), filtered, prior, out, rowBytes, bpp);
        return true;
    default:
        return false;
    }
}
