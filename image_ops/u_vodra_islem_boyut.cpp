// SPDX-License-Identifier: GPL-3.0-or-later
// Bilinear resize, separable: the horizontal blend of each source row is computed once and kept
// while destination rows need it. The blend is the same subexpression as in the one-line formula
// (p00 (1 - fx) + p01 fx) (1 - fy) + (p10 (1 - fx) + p11 fx) fy, so the bits do not change.
#include "platform_progress.h"
#include "u_vodra_islem.h"
#include "u_vodra_islem_ic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <immintrin.h>

using vodra_islem::ResizePath;

namespace {

// Where destination index d samples a source of srcSize along one axis.
struct Sample {
    int i0;
    int i1;
    double f; // weight of i1
    double g; // 1 - f, weight of i0
};

Sample sampleAt(int d, int srcSize, int dstSize)
{
    const double s = ((d + 0.5) * srcSize) / dstSize - 0.5;
    const int i0 = std::clamp(int(std::floor(s)), 0, srcSize - 1);
    const double f = std::clamp(s - i0, 0.0, 1.0);
    return Sample { i0, std::min(i0 + 1, srcSize - 1), f, 1.0 - f };
}

std::vector<Sample> samples(int srcSize, int dstSize)
{
    std::vector<Sample> table(static_cast<std::size_t>(dstSize));
    for (int d = 0; d < dstSize; ++d)
        table[std::size_t(d)] = sampleAt(d, srcSize, dstSize);
    return table;
}

// Four doubles per destination pixel (blue, green, red, alpha): one AVX register each. The alpha
// lane is computed along but replaced by 255.
constexpr int lanes = 4;

// One variant of the two inner loops. Both variants evaluate the same products and sums in the
// same order and round half to even, so their bits agree.
struct Kernels {
    // out[dx] := p0 (1 - fx) + p1 fx for the row's pixels p0 = src[x0], p1 = src[x1].
    void (*horizontal)(const std::uint8_t* src, const Sample* xs, std::size_t width, double* out);
    // Row of pixels from h0 (1 - fy) + h1 fy, rounded, alpha 255.
    void (*vertical)(
        const double* h0, const double* h1, const Sample& y, std::uint8_t* out, std::size_t width);
};

void horizontalBaseline(const std::uint8_t* src, const Sample* xs, std::size_t width, double* out)
{
    for (std::size_t dx = 0; dx < width; ++dx) {
        const std::uint8_t* p0 = src + std::size_t(xs[dx].i0) * lanes;
        const std::uint8_t* p1 = src + std::size_t(xs[dx].i1) * lanes;
        for (int c = 0; c < lanes; ++c)
            out[dx * lanes + std::size_t(c)] = double(p0[c]) * xs[dx].g + double(p1[c]) * xs[dx].f;
    }
}

void verticalBaseline(
    const double* h0, const double* h1, const Sample& y, std::uint8_t* out, std::size_t width)
{
    for (std::size_t k = 0; k < width * lanes; ++k)
        out[k] = std::uint8_t(int(std::nearbyint(h0[k] * y.g + h1[k] * y.f)));
    std::uint32_t* words = reinterpret_cast<std::uint32_t*>(out);
    for (std::size_t x = 0; x < width; ++x)
        words[x] |= 0xFF000000u;
}

[[gnu::target("avx2")]] __m256d pixelAsDoubles(const std::uint8_t* p)
{
    std::int32_t word;
    std::memcpy(&word, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
}

[[gnu::target("avx2")]] void horizontalAvx2(
    const std::uint8_t* src, const Sample* xs, std::size_t width, double* out)
{
    for (std::size_t dx = 0; dx < width; ++dx) {
        const __m256d p0 = pixelAsDoubles(src + std::size_t(xs[dx].i0) * lanes);
        const __m256d p1 = pixelAsDoubles(src + std::size_t(xs[dx].i1) * lanes);
        const __m256d v = _mm256_add_pd(_mm256_mul_pd(p0, _mm256_set1_pd(xs[dx].g)),
            _mm256_mul_pd(p1, _mm256_set1_pd(xs[dx].f)));
        _mm256_storeu_pd(out + dx * lanes, v);
    }
}

// The four channels of one pixel, blended and rounded half to even, as 32-bit integers.
[[gnu::target("avx2")]] __m128i blendPixel(const double* h0, const double* h1, __m256d g, __m256d f)
{
    const __m256d v = _mm256_add_pd(
        _mm256_mul_pd(_mm256_loadu_pd(h0), g), _mm256_mul_pd(_mm256_loadu_pd(h1), f));
    return _mm256_cvttpd_epi32(_mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

[[gnu::target("avx2")]] void verticalAvx2(
    const double* h0, const double* h1, const Sample& y, std::uint8_t* out, std::size_t width)
{
    const __m256d g = _mm256_set1_pd(y.g);
    const __m256d f = _mm256_set1_pd(y.f);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const std::size_t k = x * lanes;
        const __m128i a = _mm_packus_epi32(
            blendPixel(h0 + k, h1 + k, g, f), blendPixel(h0 + k + lanes, h1 + k + lanes, g, f));
        const __m128i b = _mm_packus_epi32(blendPixel(h0 + k + 2 * lanes, h1 + k + 2 * lanes, g, f),
            blendPixel(h0 + k + 3 * lanes, h1 + k + 3 * lanes, g, f));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + k), _mm_or_si128(_mm_packus_epi16(a, b), alpha));
    }
    for (; x < width; ++x) {
        const std::size_t k = x * lanes;
        const __m128i c = blendPixel(h0 + k, h1 + k, g, f);
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(c, c), _mm_setzero_si128());
        const std::uint32_t word = std::uint32_t(_mm_cvtsi128_si32(bytes)) | 0xFF000000u;
        std::memcpy(out + k, &word, 4);
    }
}

constexpr Kernels baselineKernels { horizontalBaseline, verticalBaseline };
constexpr Kernels avx2Kernels { horizontalAvx2, verticalAvx2 };

// Blended source rows for the current destination row; rows are needed in increasing order,
// so two slots suffice and each source row is blended at most once.
template <class Value> class BlendedRows {
public:
    explicit BlendedRows(std::size_t width)
    {
        for (Slot& s : rowSlots)
            s.values.resize(width * lanes);
    }

    template <class Blend> const Value* row(int sourceRow, int keep, Blend blend)
    {
        for (Slot& s : rowSlots)
            if (s.sourceRow == sourceRow)
                return s.values.data();
        Slot& s = rowSlots[0].sourceRow != keep ? rowSlots[0] : rowSlots[1];
        s.sourceRow = sourceRow;
        blend(sourceRow, s.values.data());
        return s.values.data();
    }

private:
    struct Slot {
        int sourceRow = -1;
        std::vector<Value> values;
    };
    Slot rowSlots[2];
};

// Whether every destination index samples exactly its own source pixel (fraction 0).
bool samplesItself(const std::vector<Sample>& table)
{
    for (std::size_t d = 0; d < table.size(); ++d)
        if (table[d].f != 0.0 || table[d].i0 != int(d))
            return false;
    return true;
}

// At the same size p00 * 1 + p01 * 0 and h0 * 1 + h1 * 0 give every channel back exactly, so
// the blend is a copy with alpha set.
void copyOpaque(const TBitmap& src, TBitmap& dst)
{
    for (int y = 0; y < dst.Height(); ++y) {
        const std::uint32_t* in = vodra_islem::pixelRow(src, y);
        std::uint32_t* out = vodra_islem::pixelRow(dst, y);
        for (int x = 0; x < dst.Width(); ++x)
            out[x] = in[x] | 0xFF000000u;
        reportRows(y + 1, dst.Height());
    }
}

// Where every fraction is a multiple of 1/16 (power-of-two ratios such as doubling or halving),
// each product and sum of the formula is exact in doubles: the result is the exact rational
// (sum of p * wx * wy) / 256 with integer weights w = 16 f, rounded half to even. Integers in
// 16-bit lanes compute the same value (at most 255 * 16 * 16 = 65280) four times as wide.
bool sixteenths(const std::vector<Sample>& table)
{
    for (const Sample& s : table)
        if (s.f * 16 != std::floor(s.f * 16))
            return false;
    return true;
}

std::int16_t weight(double f) { return std::int16_t(f * 16); }

// Destination column d blends two neighbouring source pixels, first and first + 1, with the
// byte weights (a, b) = (16 - 16 fx, 16 fx), repeated for the four channels. Where i0 = i1 (the
// right edge) the pair starts one pixel earlier and the whole weight, 16, goes to its second
// pixel: the same sum. A source one pixel wide has no pairs; its columns take the scalar loop.
struct PairColumns {
    std::vector<std::int32_t> first;
    std::vector<std::uint64_t> weights;
    bool pairs = false;
};

PairColumns pairColumns(const std::vector<Sample>& xs, int srcWidth)
{
    PairColumns pc { std::vector<std::int32_t>(xs.size()), std::vector<std::uint64_t>(xs.size()),
        srcWidth >= 2 };
    for (std::size_t d = 0; d < xs.size(); ++d) {
        std::uint64_t a = std::uint64_t(16 - weight(xs[d].f)), b = std::uint64_t(weight(xs[d].f));
        pc.first[d] = xs[d].i0;
        if (xs[d].i1 == xs[d].i0 && srcWidth >= 2) {
            pc.first[d] = xs[d].i0 - 1;
            a = 0;
            b = 16;
        }
        pc.weights[d] = (a | b << 8) * 0x0001000100010001u;
    }
    return pc;
}

std::int64_t pairAt(const std::uint8_t* row, int x)
{
    std::int64_t pair;
    std::memcpy(&pair, row + std::size_t(x) * lanes, 8);
    return pair;
}

// out := p0 (16 - w) + p1 w per channel (sixteenths of the horizontal blend): each pair's bytes
// put channel by channel, then multiplied by their weights and added in one step.
[[gnu::target("avx2")]] void horizontalSixteenths(const std::uint8_t* src, const Sample* xs,
    const PairColumns& pc, std::size_t width, std::uint16_t* out)
{
    const __m256i byChannel = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
        0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    std::size_t dx = 0;
    for (; pc.pairs && dx + 4 <= width; dx += 4) {
        const __m256i p
            = _mm256_set_epi64x(pairAt(src, pc.first[dx + 3]), pairAt(src, pc.first[dx + 2]),
                pairAt(src, pc.first[dx + 1]), pairAt(src, pc.first[dx]));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&pc.weights[dx]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + dx * lanes),
            _mm256_maddubs_epi16(_mm256_shuffle_epi8(p, byChannel), w));
    }
    for (; dx < width; ++dx) {
        const std::uint8_t* p0 = src + std::size_t(xs[dx].i0) * lanes;
        const std::uint8_t* p1 = src + std::size_t(xs[dx].i1) * lanes;
        const int w = weight(xs[dx].f);
        for (std::size_t c = 0; c < lanes; ++c)
            out[dx * lanes + c] = std::uint16_t(p0[c] * (16 - w) + p1[c] * w);
    }
}

// (v + 127 + (q & 1)) / 256 with q = v / 256: v / 256 rounded half to even.
std::uint8_t roundSixteenths(unsigned v) { return std::uint8_t((v + 127 + ((v >> 8) & 1)) >> 8); }

[[gnu::target("avx2")]] __m256i roundSixteenths(__m256i v)
{
    const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(v, 8), _mm256_set1_epi16(1));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(127)), odd), 8);
}

// Four pixels of h0 w0 + h1 w1, rounded.
[[gnu::target("avx2")]] __m256i blendSixteenths(
    const std::uint16_t* h0, const std::uint16_t* h1, __m256i w0, __m256i w1)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1));
    return roundSixteenths(_mm256_add_epi16(_mm256_mullo_epi16(a, w0), _mm256_mullo_epi16(b, w1)));
}

[[gnu::target("avx2")]] void verticalSixteenths(const std::uint16_t* h0, const std::uint16_t* h1,
    const Sample& y, std::uint8_t* out, std::size_t width)
{
    const __m256i w0 = _mm256_set1_epi16(std::int16_t(16 - weight(y.f)));
    const __m256i w1 = _mm256_set1_epi16(weight(y.f));
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const std::size_t k = x * lanes;
        // packus interleaves the 128-bit halves: pixels 0-1, 4-5, 2-3, 6-7; put them in order.
        const __m256i bytes = _mm256_permute4x64_epi64(
            _mm256_packus_epi16(blendSixteenths(h0 + k, h1 + k, w0, w1),
                blendSixteenths(h0 + k + 4 * lanes, h1 + k + 4 * lanes, w0, w1)),
            _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_or_si256(bytes, alpha));
    }
    const unsigned v0 = unsigned(16 - weight(y.f)), v1 = unsigned(weight(y.f));
    for (; x < width; ++x) {
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t k = x * lanes + c;
            out[k] = roundSixteenths(h0[k] * v0 + h1[k] * v1);
        }
        out[x * lanes + 3] = 255;
    }
}

// Each destination row from two blended source rows: horizontal blends a source row (each at
// most once), vertical blends the pair into the row.
template <class Value, class Horizontal>
void blendRows(const TBitmap& src, TBitmap& dst, const std::vector<Sample>& ys, std::size_t width,
    Horizontal horizontal,
    void (*vertical)(const Value*, const Value*, const Sample&, std::uint8_t*, std::size_t))
{
    BlendedRows<Value> blended(width);
    const auto blend = [&](int sourceRow, Value* out) { horizontal(src.ScanLine(sourceRow), out); };
    for (int dy = 0; dy < dst.Height(); ++dy) {
        const Sample& y = ys[std::size_t(dy)];
        const Value* h0 = blended.row(y.i0, y.i1, blend);
        const Value* h1 = blended.row(y.i1, y.i0, blend);
        vertical(h0, h1, y, dst.ScanLine(dy), width);
        reportRows(dy + 1, dst.Height());
    }
}

// Whether destination column d blends source columns 2d and 2d + 1 half and half: exactly half
// the width.
bool halvesWidth(const std::vector<Sample>& xs)
{
    for (std::size_t d = 0; d < xs.size(); ++d)
        if (xs[d].i0 != int(2 * d) || xs[d].i1 != int(2 * d + 1) || weight(xs[d].f) != 8)
            return false;
    return true;
}

// Half the width, in sixteenths: the vertical blend first, V = r0 (16 - wy) + r1 wy per channel
// and source pixel, then the sum of each column pair, whose weights are 8 and 8:
// (V(2d) + V(2d + 1)) 8 / 256 rounded half to even, which is (V(2d) + V(2d + 1)) / 32 rounded.
// Two source rows come in and one destination row goes out, with nothing kept in between.
constexpr unsigned roundThirtySecondths(unsigned sum) { return (sum + 15 + ((sum >> 5) & 1)) >> 5; }

// Eight source pixels from each of two rows at a and b (bytes wy0, wy1 in each 16-bit lane of
// wy): the four destination pixels they make, rounded, in 16-bit lanes, in order.
[[gnu::target("avx2")]] __m256i halvedPairs(
    const std::uint8_t* a, const std::uint8_t* b, __m256i wy)
{
    const __m256i ra = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i rb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(ra, rb), wy); // pixels 0 1 | 4 5
    const __m256i high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(ra, rb), wy); // 2 3 | 6 7
    const __m256i sum
        = _mm256_add_epi16(_mm256_unpacklo_epi64(low, high), _mm256_unpackhi_epi64(low, high));
    const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(sum, 5), _mm256_set1_epi16(1));
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(15)), odd), 5);
}

// A destination this large outgrows the caches before anything reads it again: its rows are
// streamed to memory, sparing the reads of the lines they replace.
constexpr std::size_t streamBytes = std::size_t(4) << 20;

[[gnu::target("avx2")]] void halveRow(const std::uint8_t* r0, const std::uint8_t* r1,
    const Sample& y, std::uint8_t* out, std::size_t width, bool stream)
{
    const int wy0 = 16 - weight(y.f), wy1 = weight(y.f);
    const __m256i wy = _mm256_set1_epi16(std::int16_t(wy0 | wy1 << 8));
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const std::size_t k = 2 * x * lanes;
        // packus interleaves the 128-bit halves: pixels 0-1, 4-5, 2-3, 6-7; put them in order.
        const __m256i bytes
            = _mm256_permute4x64_epi64(_mm256_packus_epi16(halvedPairs(r0 + k, r1 + k, wy),
                                           halvedPairs(r0 + k + 32, r1 + k + 32, wy)),
                _MM_SHUFFLE(3, 1, 2, 0));
        auto* to = reinterpret_cast<__m256i*>(out + x * lanes);
        if (stream && (reinterpret_cast<std::uintptr_t>(to) & 31) == 0)
            _mm256_stream_si256(to, _mm256_or_si256(bytes, alpha));
        else
            _mm256_storeu_si256(to, _mm256_or_si256(bytes, alpha));
    }
    if (stream)
        _mm_sfence();
    for (; x < width; ++x) {
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t k = 2 * x * lanes + c;
            out[x * lanes + c] = std::uint8_t(roundThirtySecondths(
                unsigned(r0[k] * wy0 + r1[k] * wy1 + r0[k + lanes] * wy0 + r1[k + lanes] * wy1)));
        }
        out[x * lanes + 3] = 255;
    }
}

void resizeInSixteenths(
    const TBitmap& src, TBitmap& dst, const std::vector<Sample>& xs, const std::vector<Sample>& ys)
{
    if (halvesWidth(xs)) {
        const bool stream = dst.ByteSize() >= streamBytes;
        for (int dy = 0; dy < dst.Height(); ++dy) {
            const Sample& y = ys[std::size_t(dy)];
            halveRow(
                src.ScanLine(y.i0), src.ScanLine(y.i1), y, dst.ScanLine(dy), xs.size(), stream);
            reportRows(dy + 1, dst.Height());
        }
        return;
    }
    const PairColumns pc = pairColumns(xs, src.Width());
    const auto horizontal = [&](const std::uint8_t* row, std::uint16_t* out) {
        horizontalSixteenths(row, xs.data(), pc, xs.size(), out);
    };
    blendRows(src, dst, ys, xs.size(), horizontal, verticalSixteenths);
}

void resizeInto(const TBitmap& src, TBitmap& dst, ResizePath path)
{
    const std::vector<Sample> xs = samples(src.Width(), dst.Width());
    const std::vector<Sample> ys = samples(src.Height(), dst.Height());
    if (samplesItself(xs) && samplesItself(ys)) {
        copyOpaque(src, dst);
        return;
    }
    if (path == ResizePath::avx2 && sixteenths(xs) && sixteenths(ys)) {
        resizeInSixteenths(src, dst, xs, ys);
        return;
    }
    const Kernels& kernels = path == ResizePath::avx2 ? avx2Kernels : baselineKernels;
    const auto horizontal = [&](const std::uint8_t* row, double* out) {
        kernels.horizontal(row, xs.data(), xs.size(), out);
    };
    blendRows(src, dst, ys, xs.size(), horizontal, kernels.vertical);
}

} // namespace

bool vodra_islem::avx2Available() { return __builtin_cpu_supports("avx2"); }

std::unique_ptr<TBitmap> vodra_islem::resizeWith(
    ResizePath path, TBitmap& bmp, int newWidth, int newHeight)
{
    bmp.SetPixelFormat(pf32bit);
    auto d = bitmapToOverwrite(std::max(newWidth, 1), std::max(newHeight, 1));
    resizeInto(bmp, *d, path);
    return d;
}

std::unique_ptr<TBitmap> Boyutlandir(TBitmap& Bmp, int YeniGen, int YeniYuk)
{
    const ResizePath path = vodra_islem::avx2Available() ? ResizePath::avx2 : ResizePath::baseline;
    return vodra_islem::resizeWith(path, Bmp, YeniGen, YeniYuk);
}
