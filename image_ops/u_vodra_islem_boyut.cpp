// Bilinear resize, separable: the horizontal blend of each source row is computed once and kept
// while destination rows need it. The blend is the same subexpression as in the one-line formula
// (p00 (1 - fx) + p01 fx) (1 - fy) + (p10 (1 - fx) + p11 fx) fy, so the bits do not change.
#include "u_vodra_islem.h"
#include "u_vodra_islem_ic.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// Four doubles per destination pixel (blue, green, red, unused): one vector register each.
constexpr int lanes = 4;

// The inner loops, written once and compiled into each instruction-set variant below.
[[gnu::always_inline]] inline void blendHorizontally(
    const std::uint8_t* src, const std::vector<Sample>& xs, double* out)
{
    const std::size_t n = xs.size();
    for (std::size_t dx = 0; dx < n; ++dx) {
        const Sample& s = xs[dx];
        const std::uint8_t* p0 = src + std::size_t(s.i0) * lanes;
        const std::uint8_t* p1 = src + std::size_t(s.i1) * lanes;
        for (int c = 0; c < lanes; ++c)
            out[dx * lanes + std::size_t(c)] = double(p0[c]) * s.g + double(p1[c]) * s.f;
    }
}

[[gnu::always_inline]] inline void blendVertically(
    const double* h0, const double* h1, const Sample& y, std::uint8_t* out, std::size_t width)
{
    for (std::size_t k = 0; k < width * lanes; ++k)
        out[k] = std::uint8_t(int(std::nearbyint(h0[k] * y.g + h1[k] * y.f)));
    std::uint32_t* words = reinterpret_cast<std::uint32_t*>(out);
    for (std::size_t x = 0; x < width; ++x)
        words[x] |= 0xFF000000u;
}

// Blended source rows for the current destination row; rows are needed in increasing order,
// so two slots suffice and each source row is blended at most once.
class BlendedRows {
public:
    explicit BlendedRows(std::size_t width)
    {
        for (Slot& s : rowSlots)
            s.values.resize(width * lanes);
    }

    template <class Blend> const double* row(int sourceRow, int keep, Blend blend)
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
        std::vector<double> values;
    };
    Slot rowSlots[2];
};

[[gnu::always_inline]] inline void resizeInto(TBitmap& src, TBitmap& dst)
{
    const int w = src.Width();
    const int h = src.Height();
    const std::vector<Sample> xs = samples(w, dst.Width());
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[std::size_t(y)] = std::as_const(src).ScanLine(y);

    BlendedRows blended(xs.size());
    const auto blend = [&](int sourceRow, double* out) {
        blendHorizontally(rows[std::size_t(sourceRow)], xs, out);
    };
    for (int dy = 0; dy < dst.Height(); ++dy) {
        const Sample ys = sampleAt(dy, h, dst.Height());
        const double* h0 = blended.row(ys.i0, ys.i1, blend);
        const double* h1 = blended.row(ys.i1, ys.i0, blend);
        blendVertically(h0, h1, ys, dst.ScanLine(dy), xs.size());
    }
}

void resizeBaseline(TBitmap& src, TBitmap& dst) { resizeInto(src, dst); }

[[gnu::target("avx2")]] void resizeAvx2(TBitmap& src, TBitmap& dst) { resizeInto(src, dst); }

} // namespace

bool vodra_islem::avx2Available() { return __builtin_cpu_supports("avx2"); }

std::unique_ptr<TBitmap> vodra_islem::resizeWith(
    ResizePath path, TBitmap& bmp, int newWidth, int newHeight)
{
    bmp.SetPixelFormat(pf32bit);
    auto d = bitmapToOverwrite(std::max(newWidth, 1), std::max(newHeight, 1));
    if (path == ResizePath::avx2)
        resizeAvx2(bmp, *d);
    else
        resizeBaseline(bmp, *d);
    return d;
}

std::unique_ptr<TBitmap> Boyutlandir(TBitmap& Bmp, int YeniGen, int YeniYuk)
{
    const ResizePath path = vodra_islem::avx2Available() ? ResizePath::avx2 : ResizePath::baseline;
    return vodra_islem::resizeWith(path, Bmp, YeniGen, YeniYuk);
}
