// SPDX-License-Identifier: GPL-3.0-or-later
// Sub, Average and Paeth depend on the byte one pixel to the left, so a row is restored pixel by
// pixel; with AVX2 each pixel's bytes go through the step together in one register (Paeth in
// 16-bit lanes), loaded where they lie. Sub, and Paeth under a stretch of the row above that is
// the same one pixel apart (where it predicts the pixel to the left), restore 16 bytes at once
// as a running sum. Two rows filtered along the row are restored side by side, the second a few
// blocks behind the first, whose restored bytes it reads.
#include "platform_png_unfilter.h"

#include <cstdlib>
#include <cstring>

#include <immintrin.h>

namespace {

enum Filter : std::uint8_t { none, sub, up, average, paeth };

bool alongRow(std::uint8_t filter) { return filter == sub || filter == average || filter == paeth; }

std::uint8_t paethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

// Any bytes per pixel, one byte at a time; the bytes before each row read as 0xFF.
void restoreBytewise(Filter filter, const std::uint8_t* f, const std::uint8_t* prior,
    std::uint8_t* out, std::size_t n, std::size_t bpp)
{
    for (std::size_t i = 0; i < n; ++i) {
        const int a = 255 - out[i - bpp], b = 255 - prior[i], c = 255 - prior[i - bpp];
        const int predicted = filter == sub ? a
            : filter == average             ? (a + b) >> 1
                                            : paethPredictor(a, b, c);
        out[i] = std::uint8_t(~(f[i] + predicted));
    }
}

// --- AVX2 -----------------------------------------------------------------------------------

// A block is as many whole pixels as 16 bytes hold; a pixel's bytes are worked on in the low
// lanes of a register.
template <int Bpp> constexpr int blockPixels = 16 / Bpp;
template <int Bpp> constexpr int blockBytes = blockPixels<Bpp>* Bpp;
// The second of two rows restored together stays this many blocks behind the first, so that
// what it reads of the first has left the processor's store queue.
constexpr std::size_t blocksBehind = 4;

[[gnu::target("avx2")]] __m128i load16(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

[[gnu::target("avx2")]] void store16(std::uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// A pixel inside a block: the pixel's own bytes, or 4 of them for 3, which the block has.
template <int Bpp> [[gnu::target("avx2")]] __m128i loadPixel(const std::uint8_t* p)
{
    if constexpr (Bpp == 1) {
        return _mm_cvtsi32_si128(*p);
    } else if constexpr (Bpp == 2) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return _mm_cvtsi32_si128(v);
    } else {
        static_assert(Bpp == 3);
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    }
}

// One of the last pixels of a row: only its own bytes.
template <int Bpp> [[gnu::target("avx2")]] __m128i loadLastPixel(const std::uint8_t* p)
{
    std::uint32_t v = 0;
    std::memcpy(&v, p, Bpp);
    return _mm_cvtsi32_si128(int(v));
}

// A whole 4 bytes: those past the pixel are the next pixel's, written again next, or the row's
// slack.
template <int Bpp> [[gnu::target("avx2")]] void storePixel(std::uint8_t* p, __m128i v)
{
    const std::int32_t w = _mm_cvtsi128_si32(v);
    std::memcpy(p, &w, 4);
}

template <int Bpp> [[gnu::target("avx2")]] __m128i firstPixel(__m128i v)
{
    return _mm_and_si128(v, _mm_srli_si128(_mm_set1_epi8(-1), 16 - Bpp));
}

template <int Bpp> [[gnu::target("avx2")]] __m128i lastPixelOfBlock(__m128i v)
{
    return firstPixel<Bpp>(_mm_srli_si128(v, blockBytes<Bpp> - Bpp));
}

[[gnu::target("avx2")]] __m128i negated(__m128i v) { return _mm_sub_epi8(_mm_setzero_si128(), v); }

// Sub over a whole block: each restored complement is the one to its left less the filtered
// byte, so the block is na (the complement left of it) less the running sum of its bytes.
template <int Bpp> [[gnu::target("avx2")]] __m128i subtractRunningSum(__m128i f, __m128i na)
{
    __m128i v = _mm_add_epi8(f, negated(firstPixel<Bpp>(na)));
    v = _mm_add_epi8(v, _mm_slli_si128(v, Bpp));
    if constexpr (2 * Bpp < blockBytes<Bpp>)
        v = _mm_add_epi8(v, _mm_slli_si128(v, 2 * Bpp));
    if constexpr (4 * Bpp < blockBytes<Bpp>)
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4 * Bpp));
    if constexpr (8 * Bpp < blockBytes<Bpp>)
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8 * Bpp));
    return negated(v);
}

// The block's pixels one by one through step.pixel(f, nb, nc): the filtered pixel and the
// complements above and above-left.
template <int Bpp, class Step>
[[gnu::target("avx2")]] void pixelByPixel(
    Step& step, const std::uint8_t* f, const std::uint8_t* prior, std::uint8_t* out)
{
    for (int at = 0; at < blockBytes<Bpp>; at += Bpp)
        storePixel<Bpp>(out + at,
            step.pixel(loadPixel<Bpp>(f + at), loadPixel<Bpp>(prior + at),
                loadPixel<Bpp>(prior + at - Bpp)));
}

// Each step keeps the complement of the pixel to the left (na) in its low lanes.
struct SubStep {
    __m128i na = _mm_set1_epi8(-1);
    template <int Bpp>
    [[gnu::target("avx2")]] void block(
        const std::uint8_t* f, const std::uint8_t*, std::uint8_t* out)
    {
        const __m128i x = subtractRunningSum<Bpp>(load16(f), na);
        store16(out, x);
        na = lastPixelOfBlock<Bpp>(x);
    }
    [[gnu::target("avx2")]] __m128i pixel(__m128i f, __m128i, __m128i)
    {
        na = _mm_sub_epi8(na, f);
        return na;
    }
};

// floor((a + b) / 2) is the complement of the rounded-up average of the complements.
struct AverageStep {
    __m128i na = _mm_set1_epi8(-1);
    template <int Bpp>
    [[gnu::target("avx2")]] void block(
        const std::uint8_t* f, const std::uint8_t* prior, std::uint8_t* out)
    {
        pixelByPixel<Bpp>(*this, f, prior, out);
    }
    [[gnu::target("avx2")]] __m128i pixel(__m128i f, __m128i nb, __m128i)
    {
        na = _mm_sub_epi8(_mm_avg_epu8(na, nb), f);
        return na;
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

struct PaethStep {
    __m128i na = _mm_set1_epi16(0xFF); // 16-bit lanes
    template <int Bpp>
    [[gnu::target("avx2")]] void block(
        const std::uint8_t* f, const std::uint8_t* prior, std::uint8_t* out)
    {
        constexpr unsigned blockMask = (1u << blockBytes<Bpp>)-1;
        const unsigned same
            = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(prior), load16(prior - Bpp))));
        if ((same & blockMask) != blockMask)
            return pixelByPixel<Bpp>(*this, f, prior, out);
        const __m128i x = subtractRunningSum<Bpp>(load16(f), _mm_packus_epi16(na, na));
        store16(out, x);
        na = _mm_cvtepu8_epi16(lastPixelOfBlock<Bpp>(x));
    }
    // In 16-bit lanes throughout, so that the next pixel need not wait for a repacking.
    [[gnu::target("avx2")]] __m128i pixel(__m128i f, __m128i nb, __m128i nc)
    {
        const __m128i predicted = paeth16(na, _mm_cvtepu8_epi16(nb), _mm_cvtepu8_epi16(nc));
        na = _mm_and_si128(_mm_sub_epi16(predicted, _mm_cvtepu8_epi16(f)), _mm_set1_epi16(0xFF));
        return _mm_packus_epi16(na, na);
    }
};

// Pixel by pixel from byte `from` to the end of the row.
template <int Bpp, class Step>
[[gnu::target("avx2")]] void finishRow(Step& step, const std::uint8_t* filtered,
    const std::uint8_t* prior, std::uint8_t* out, std::size_t from, std::size_t n)
{
    for (std::size_t i = from; i < n; i += Bpp)
        storePixel<Bpp>(out + i,
            step.pixel(loadLastPixel<Bpp>(filtered + i), loadLastPixel<Bpp>(prior + i),
                loadLastPixel<Bpp>(prior + i - Bpp)));
}

// Whole blocks while 16 bytes are left to read, then pixel by pixel.
template <int Bpp, class Step>
[[gnu::target("avx2")]] void eachBlock(
    const std::uint8_t* filtered, const std::uint8_t* prior, std::uint8_t* out, std::size_t n)
{
    Step step;
    std::size_t i = 0;
    for (; i + 16 <= n; i += blockBytes<Bpp>)
        step.template block<Bpp>(filtered + i, prior + i, out + i);
    finishRow<Bpp>(step, filtered, prior, out, i, n);
}

template <int Bpp, class FirstStep, class SecondStep>
[[gnu::target("avx2")]] void eachBlockOfTwo(const std::uint8_t* first, const std::uint8_t* prior,
    std::uint8_t* firstOut, const std::uint8_t* second, std::uint8_t* secondOut, std::size_t n)
{
    constexpr std::size_t block = blockBytes<Bpp>;
    FirstStep a;
    SecondStep b;
    std::size_t i = 0, j = 0;
    for (; i + 16 <= n && i < blocksBehind * block; i += block)
        a.template block<Bpp>(first + i, prior + i, firstOut + i);
    for (; i + 16 <= n; i += block, j += block) {
        a.template block<Bpp>(first + i, prior + i, firstOut + i);
        b.template block<Bpp>(second + j, firstOut + j, secondOut + j);
    }
    finishRow<Bpp>(a, first, prior, firstOut, i, n);
    for (; j + 16 <= n; j += block)
        b.template block<Bpp>(second + j, firstOut + j, secondOut + j);
    finishRow<Bpp>(b, second, firstOut, secondOut, j, n);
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

template <int Bpp, class FirstStep>
[[gnu::target("avx2")]] void restoreTwoAvx2(Filter secondFilter, const std::uint8_t* first,
    const std::uint8_t* prior, std::uint8_t* firstOut, const std::uint8_t* second,
    std::uint8_t* secondOut, std::size_t n)
{
    if (secondFilter == sub)
        eachBlockOfTwo<Bpp, FirstStep, SubStep>(first, prior, firstOut, second, secondOut, n);
    else if (secondFilter == average)
        eachBlockOfTwo<Bpp, FirstStep, AverageStep>(first, prior, firstOut, second, secondOut, n);
    else
        eachBlockOfTwo<Bpp, FirstStep, PaethStep>(first, prior, firstOut, second, secondOut, n);
}

template <int Bpp>
[[gnu::target("avx2")]] void restoreTwoAvx2(Filter firstFilter, Filter secondFilter,
    const std::uint8_t* first, const std::uint8_t* prior, std::uint8_t* firstOut,
    const std::uint8_t* second, std::uint8_t* secondOut, std::size_t n)
{
    if (firstFilter == sub)
        restoreTwoAvx2<Bpp, SubStep>(secondFilter, first, prior, firstOut, second, secondOut, n);
    else if (firstFilter == average)
        restoreTwoAvx2<Bpp, AverageStep>(
            secondFilter, first, prior, firstOut, second, secondOut, n);
    else
        restoreTwoAvx2<Bpp, PaethStep>(secondFilter, first, prior, firstOut, second, secondOut, n);
}

const bool haveAvx2 = __builtin_cpu_supports("avx2");

// Sub, Average or Paeth.
void restoreAlongRow(Filter filter, const std::uint8_t* filtered, const std::uint8_t* prior,
    std::uint8_t* out, std::size_t n, int bpp, bool simd)
{
    if (simd) {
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

// Both rows Sub, Average or Paeth, with AVX2; false where that is not so.
bool restoreTwoAlongRow(const std::uint8_t* first, const std::uint8_t* second,
    const std::uint8_t* prior, std::uint8_t* firstOut, std::uint8_t* secondOut, std::size_t n,
    int bpp)
{
    if (!haveAvx2 || !alongRow(first[0]) || !alongRow(second[0]) || bpp > 3)
        return false;
    const Filter a = Filter(first[0]), b = Filter(second[0]);
    if (bpp == 1)
        restoreTwoAvx2<1>(a, b, first + 1, prior, firstOut, second + 1, secondOut, n);
    else if (bpp == 2)
        restoreTwoAvx2<2>(a, b, first + 1, prior, firstOut, second + 1, secondOut, n);
    else
        restoreTwoAvx2<3>(a, b, first + 1, prior, firstOut, second + 1, secondOut, n);
    return true;
}

bool restoreRow(std::uint8_t filter, const std::uint8_t* filtered, const std::uint8_t* prior,
    std::uint8_t* out, std::size_t rowBytes, int bpp, bool simd)
{
    switch (filter) {
    case none:
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[i] = std::uint8_t(~filtered[i]);
        return true;
    case up:
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[i] = std::uint8_t(prior[i] - filtered[i]);
        return true;
    case sub:
    case average:
    case paeth:
        restoreAlongRow(Filter(filter), filtered, prior, out, rowBytes, bpp, simd);
        return true;
    default:
        return false;
    }
}

} // namespace

bool unfilterRow(std::uint8_t filter, const std::uint8_t* filtered, const std::uint8_t* prior,
    std::uint8_t* out, std::size_t rowBytes, int bpp)
{
    return restoreRow(filter, filtered, prior, out, rowBytes, bpp, haveAvx2);
}

bool unfilterRowPlainly(std::uint8_t filter, const std::uint8_t* filtered,
    const std::uint8_t* prior, std::uint8_t* out, std::size_t rowBytes, int bpp)
{
    return restoreRow(filter, filtered, prior, out, rowBytes, bpp, false);
}

bool unfilterTwoRows(const std::uint8_t* first, const std::uint8_t* second,
    const std::uint8_t* prior, std::uint8_t* firstOut, std::uint8_t* secondOut,
    std::size_t rowBytes, int bpp)
{
    if (restoreTwoAlongRow(first, second, prior, firstOut, secondOut, rowBytes, bpp))
        return true;
    return unfilterRow(first[0], first + 1, prior, firstOut, rowBytes, bpp)
        && unfilterRow(second[0], second + 1, firstOut, secondOut, rowBytes, bpp);
}
