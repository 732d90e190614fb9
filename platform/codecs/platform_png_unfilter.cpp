// Sub, Average and Paeth depend on the byte one pixel to the left, so a row is restored pixel by
// pixel; with AVX2 each pixel's bytes go through the step together in one register (Paeth in
// 16-bit lanes), and Average keeps the complement of the running pixel, which makes its step a
// byte average and a subtraction.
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

// One pixel's bytes in the low lanes. A whole 4 or 8-byte load where the row has those bytes,
// else only the pixel's own.
template <int Bpp> [[gnu::target("avx2")]] __m128i loadPixel(const std::uint8_t* p)
{
    if constexpr (Bpp <= 4) {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    } else {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
}

template <int Bpp> [[gnu::target("avx2")]] __m128i loadLastPixel(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    std::memcpy(&v, p, Bpp);
    return _mm_cvtsi64_si128(std::int64_t(v));
}

// Whole 4 or 8 bytes: the bytes past the pixel are the next pixel's, written again next, or
// the row's slack.
template <int Bpp> [[gnu::target("avx2")]] void storePixel(std::uint8_t* p, __m128i v)
{
    if constexpr (Bpp <= 4) {
        const std::int32_t w = _mm_cvtsi128_si32(v);
        std::memcpy(p, &w, 4);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    }
}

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

// Runs step(f, b) -> restored pixel over the row's pixels, f and b the filtered pixel and the
// pixel above.
template <int Bpp, class Step>
[[gnu::target("avx2")]] void eachPixel(
    const std::uint8_t* filtered, const std::uint8_t* prior, std::uint8_t* out, std::size_t n)
{
    constexpr std::size_t width = Bpp <= 4 ? 4 : 8;
    Step step;
    std::size_t i = 0;
    for (; i + width <= n; i += Bpp)
        storePixel<Bpp>(out + i, step(loadPixel<Bpp>(filtered + i), loadPixel<Bpp>(prior + i)));
    for (; i < n; i += Bpp)
        storePixel<Bpp>(
            out + i, step(loadLastPixel<Bpp>(filtered + i), loadLastPixel<Bpp>(prior + i)));
}

struct SubStep {
    __m128i a = _mm_setzero_si128();
    [[gnu::target("avx2")]] __m128i operator()(__m128i f, __m128i)
    {
        a = _mm_add_epi8(a, f);
        return a;
    }
};

// floor((a + b) / 2) is ~avg(~a, ~b), with avg rounding up: keeping na = ~a, the next pixel's
// complement is avg(na, ~b) - f.
struct AverageStep {
    __m128i na = _mm_set1_epi8(-1);
    [[gnu::target("avx2")]] __m128i operator()(__m128i f, __m128i b)
    {
        const __m128i ones = _mm_set1_epi8(-1);
        na = _mm_sub_epi8(_mm_avg_epu8(na, _mm_xor_si128(b, ones)), f);
        return _mm_xor_si128(na, ones);
    }
};

struct PaethStep {
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    [[gnu::target("avx2")]] __m128i operator()(__m128i f, __m128i above)
    {
        const __m128i b = _mm_cvtepu8_epi16(above);
        const __m128i predicted = paeth16(a, b, c);
        const __m128i x = _mm_add_epi8(_mm_packus_epi16(predicted, predicted), f);
        a = _mm_cvtepu8_epi16(x);
        c = b;
        return x;
    }
};

template <int Bpp>
[[gnu::target("avx2")]] void restoreAvx2(Filter filter, const std::uint8_t* filtered,
    const std::uint8_t* prior, std::uint8_t* out, std::size_t n)
{
    if (filter == sub)
        eachPixel<Bpp, SubStep>(filtered, prior, out, n);
    else if (filter == average)
        eachPixel<Bpp, AverageStep>(filtered, prior, out, n);
    else
        eachPixel<Bpp, PaethStep>(filtered, prior, out, n);
}

const bool haveAvx2 = __builtin_cpu_supports("avx2");

// Sub, Average or Paeth.
void restoreAlongRow(Filter filter, const std::uint8_t* filtered, const std::uint8_t* prior,
    std::uint8_t* out, std::size_t n, int bpp)
{
    if (haveAvx2) {
        switch (bpp) {
        case 3:
            return restoreAvx2<3>(filter, filtered, prior, out, n);
        case 4:
            return restoreAvx2<4>(filter, filtered, prior, out, n);
        case 6:
            return restoreAvx2<6>(filter, filtered, prior, out, n);
        case 8:
            return restoreAvx2<8>(filter, filtered, prior, out, n);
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
