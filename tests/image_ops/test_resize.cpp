// SPDX-License-Identifier: GPL-3.0-or-later
// Bilinear resize: the worked values, half-to-even rounding, clamps, and a bit-for-bit
// comparison with the formula evaluated one pixel at a time.
#include "bitmap_compare.h"
#include "u_vodra_islem.h"
#include "u_vodra_islem_ic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Feeds small hand-computed images and seeded random ones to Boyutlandir and
// vodra_islem::resizeWith and compares the resulting pixels. The fixed cases resize grey lines or
// small colour images and check sizes, alpha, the source's flag and its format. For the random
// cases referenceResize computes the expected image in plain double arithmetic, and MatchesFormula
// holds the baseline and the AVX2 path to it. The tests share no state: each builds its own
// source, and fixed seeds give the same pixels on every run.
std::uint32_t greyWord(int v, std::uint32_t alpha = 0xFF)
{
    return alpha << 24 | std::uint32_t(v) * 0x010101u;
}

// A row (or, turned, a column) of grey pixels; alpha 0 so that the result's 255 shows.
std::unique_ptr<TBitmap> greyLine(const std::vector<int>& values, bool vertical)
{
    auto bmp = std::make_unique<TBitmap>();
    const int n = int(values.size());
    bmp->SetSize(vertical ? 1 : n, vertical ? n : 1);
    for (int i = 0; i < n; ++i)
        SetWordAt(*bmp, vertical ? 0 : i, vertical ? i : 0, greyWord(values[std::size_t(i)], 0));
    return bmp;
}

// One line of grey levels and what it becomes; the length of expected is also the target length
// asked for.
struct LineCase {
    const char* name;
    std::vector<int> source;
    std::vector<int> expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// The bool turns the line into a column, so the same numbers run through the horizontal and the
// vertical blend.
class LineResize : public ::testing::TestWithParam<std::tuple<LineCase, bool>> { };

TEST_P(LineResize, GivesTheWorkedValues)
{
    const auto& [c, vertical] = GetParam();
    auto src = greyLine(c.source, vertical);
    const int n = int(c.expected.size());
    const auto d = vertical ? Boyutlandir(*src, 1, n) : Boyutlandir(*src, n, 1);
    ASSERT_EQ(d->Width(), vertical ? 1 : n);
    ASSERT_EQ(d->Height(), vertical ? n : 1);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(
            WordAt(*d, vertical ? 0 : i, vertical ? i : 0), greyWord(c.expected[std::size_t(i)]))
            << "pixel " << i;
}

// Worked through sx = (dx + 0.5) * w / nw - 0.5. Two to four gives -0.25, 0.25, 0.75 and 1.25: the
// outer two clamp to the end pixels, the inner two blend to 63.75 and 191.25, hence 64 and 191.
// Four to two samples at 0.5 and 2.5, giving 50 and 227.5, which goes to the even 228.
INSTANTIATE_TEST_SUITE_P(Table, LineResize,
    ::testing::Combine(
        ::testing::Values(LineCase { "two_to_four", { 0, 255 }, { 0, 64, 191, 255 } },
            LineCase { "two_to_three_127p5_to_128", { 0, 255 }, { 0, 128, 255 } },
            LineCase { "four_to_two", { 0, 100, 200, 255 }, { 50, 228 } },
            LineCase { "half_to_even_1p5_and_2p5_to_2", { 1, 2, 2, 3 }, { 2, 2 } },
            LineCase { "three_to_one_centre", { 10, 20, 30 }, { 20 } },
            LineCase { "same_size_unchanged", { 7, 0, 255, 128, 3 }, { 7, 0, 255, 128, 3 } }),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) ? "_column" : "_row");
    });

TEST(Boyutlandir, SizesBelowOneGiveTheCentreBlend)
{
    // Centre of 2 x 2 is the even blend of all four: (0 + 100) / 2 / 2 + (200 + 255) / 2 / 2.
    auto src = std::make_unique<TBitmap>();
    src->SetSize(2, 2);
    SetWordAt(*src, 0, 0, greyWord(0));
    SetWordAt(*src, 1, 0, greyWord(100));
    SetWordAt(*src, 0, 1, greyWord(200));
    SetWordAt(*src, 1, 1, greyWord(255));
    // Both 0 and -3 are raised to 1, so the single pixel is sampled at (0.5, 0.5), midway between
    // the four source pixels.
    const auto d = Boyutlandir(*src, 0, -3);
    ASSERT_EQ(d->Width(), 1);
    ASSERT_EQ(d->Height(), 1);
    EXPECT_EQ(WordAt(*d, 0, 0), greyWord(139)); // 138.75
}

TEST(Boyutlandir, ChannelsStayApart)
{
    auto src = BitmapFromRows({ { 0xFF0000, 0x0000FF } });
    const auto d = Boyutlandir(*src, 4, 1);
    EXPECT_EQ(RgbAt(*d, 1, 0), 0xBF0040u); // red 191, blue 64
    EXPECT_EQ(RgbAt(*d, 2, 0), 0x4000BFu);
}

// The random words carry random alpha too, so OR-ing 0xFF000000 into the expectation shows that
// alpha is overwritten and not copied.
TEST(Boyutlandir, SameSizeKeepsColoursAndSetsAlpha)
{
    std::mt19937 rng(3);
    auto src = std::make_unique<TBitmap>();
    src->SetSize(13, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            SetWordAt(*src, x, y, std::uint32_t(rng()));
    const auto d = Boyutlandir(*src, 13, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(WordAt(*d, x, y), WordAt(*src, x, y) | 0xFF000000u) << x << "," << y;
}

// With one source pixel both neighbours clamp to index 0, so the blend returns that pixel whatever
// the fraction. Alpha goes in as 00 and must come out as FF.
TEST(Boyutlandir, OnePixelSourceGivesAUniformImage)
{
    auto src = std::make_unique<TBitmap>();
    src->SetSize(1, 1);
    SetWordAt(*src, 0, 0, 0x00ABCDEFu);
    for (auto [w, h] :
        { std::pair { 1, 1 }, std::pair { 5, 1 }, std::pair { 1, 6 }, std::pair { 17, 11 } }) {
        const auto d = Boyutlandir(*src, w, h);
        ASSERT_EQ(d->Width(), w);
        ASSERT_EQ(d->Height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(WordAt(*d, x, y), 0xFFABCDEFu)
                    << w << "x" << h << " at " << x << "," << y;
    }
}

TEST(Boyutlandir, LeavesTheSourceUnchangedAndUnmarked)
{
    auto src
        = BitmapFromRows({ { 0x102030, 0x405060, 0x708090 }, { 0xA0B0C0, 0xD0E0F0, 0x010203 } });
    // An alpha other than FF in one source pixel makes a stray write of 255 into the source
    // visible to the memcmp below.
    SetWordAt(*src, 1, 1, 0x12D0E0F0u);
    const auto before = BitmapKopya(*src);
    const auto d = Boyutlandir(*src, 7, 5);
    EXPECT_FALSE(src->Modified());
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(src->ScanLine(y), before->ScanLine(y), 3 * 4), 0) << "row " << y;
}

TEST(Boyutlandir, Converts24BitSource)
{
    auto src = BitmapFromRows({ { 0x102030, 0x405060 } });
    // The conversion to 32 bits happens in the caller's own bitmap: after the call src itself
    // reports pf32bit.
    src->SetPixelFormat(pf24bit);
    const auto d = Boyutlandir(*src, 2, 1);
    EXPECT_EQ(src->PixelFormat(), pf32bit);
    EXPECT_EQ(d->PixelFormat(), pf32bit);
    EXPECT_EQ(WordAt(*d, 1, 0), 0xFF405060u);
}

// The formula exactly as written, one destination pixel and one channel at a time.
std::unique_ptr<TBitmap> referenceResize(const TBitmap& src, int nw, int nh)
{
    const int w = src.Width();
    const int h = src.Height();
    auto d = std::make_unique<TBitmap>();
    d->SetSize(nw, nh);
    for (int dy = 0; dy < nh; ++dy) {
        // Pixel centres lie at half coordinates. The product comes before the division: dividing h
        // by nh first can round differently in the last bit, and the comparison is exact.
        const double sy = ((dy + 0.5) * h) / nh - 0.5;
        // In an enlargement sy can be negative, such as -0.25 for row 0 of 2 to 4; floor gives -1,
        // which the clamp brings to row 0.
        const int y0 = std::clamp(int(std::floor(sy)), 0, h - 1);
        // On the last row both neighbours are the same row, so the read stays inside the image and
        // the fraction has no effect.
        const int y1 = std::min(y0 + 1, h - 1);
        // Without the clamp a negative sy would give a negative weight and extrapolate past the
        // edge row.
        const double fy = std::clamp(sy - y0, 0.0, 1.0);
        for (int dx = 0; dx < nw; ++dx) {
            const double sx = ((dx + 0.5) * w) / nw - 0.5;
            const int x0 = std::clamp(int(std::floor(sx)), 0, w - 1);
            const int x1 = std::min(x0 + 1, w - 1);
            const double fx = std::clamp(sx - x0, 0.0, 1.0);
            std::uint8_t* out = d->ScanLine(dy) + 4 * dx;
            for (int c : { 2, 1, 0 }) {
                const double p00 = src.ScanLine(y0)[4 * x0 + c];
                const double p01 = src.ScanLine(y0)[4 * x1 + c];
                const double p10 = src.ScanLine(y1)[4 * x0 + c];
                const double p11 = src.ScanLine(y1)[4 * x1 + c];
                // Across first, then down. The grouping is part of the expected result, since
                // another one could differ in the last bit and tip a half the other way.
                const double v
                    = (p00 * (1 - fx) + p01 * fx) * (1 - fy) + (p10 * (1 - fx) + p11 * fx) * fy;
                // nearbyint follows the current rounding mode, half to even by default: 127.5 goes
                // to 128 and 2.5 to 2.
                out[c] = std::uint8_t(std::nearbyint(v));
            }
            out[3] = 255;
        }
    }
    return d;
}

struct RandomCase {
    int w, h, nw, nh;
};

void PrintTo(const RandomCase& c, std::ostream* os)
{
    *os << c.w << "x" << c.h << " to " << c.nw << "x" << c.nh;
}

class MatchesFormula
    : public ::testing::TestWithParam<std::tuple<RandomCase, vodra_islem::ResizePath>> { };

TEST_P(MatchesFormula, BitForBit)
{
    const auto& [c, path] = GetParam();
    // Running AVX2 instructions on a processor without them would end the process, so the case is
    // skipped before the path is called.
    if (path == vodra_islem::ResizePath::avx2 && !vodra_islem::avx2Available())
        GTEST_SKIP() << "no AVX2 on this processor";
    // The seed depends on the case alone, so the baseline and the AVX2 run of one case get the
    // same pixels.
    std::mt19937 rng(unsigned(c.w * 7919 + c.nw));
    auto src = std::make_unique<TBitmap>();
    src->SetSize(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            SetWordAt(*src, x, y, std::uint32_t(rng()));
    const auto expected = referenceResize(*src, c.nw, c.nh);
    const auto actual = vodra_islem::resizeWith(path, *src, c.nw, c.nh);
    ASSERT_EQ(actual->Width(), c.nw);
    ASSERT_EQ(actual->Height(), c.nh);
    for (int y = 0; y < c.nh; ++y)
        for (int x = 0; x < c.nw; ++x)
            ASSERT_EQ(WordAt(*actual, x, y), WordAt(*expected, x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Random, MatchesFormula,
    ::testing::Combine(
        ::testing::Values(RandomCase { 7, 5, 23, 11 }, RandomCase { 37, 29, 5, 3 },
            RandomCase { 13, 17, 13, 40 }, RandomCase { 50, 1, 3, 7 }, RandomCase { 1, 9, 8, 2 },
            RandomCase { 101, 77, 333, 59 }, RandomCase { 640, 3, 61, 97 },
            RandomCase { 3, 3, 1000, 1 },
            // Power-of-two ratios: every fraction a multiple of 1/16.
            RandomCase { 37, 29, 74, 58 }, RandomCase { 50, 40, 25, 20 },
            RandomCase { 21, 10, 84, 160 }, RandomCase { 643, 6, 1286, 3 },
            // Halved: exactly half the width, any height.
            RandomCase { 34, 26, 17, 13 }, RandomCase { 514, 6, 257, 3 }, RandomCase { 2, 1, 1, 1 },
            RandomCase { 40, 1, 20, 1 }, RandomCase { 34, 13, 17, 26 },
            RandomCase { 34, 13, 17, 9 }, RandomCase { 2, 7, 1, 7 },
            RandomCase { 4000, 3, 2000, 3 },
            // A destination large enough to be streamed past the caches.
            RandomCase { 2050, 2050, 1025, 1025 },
            // Down by 4, 3, 4/3, 15 and odd ratios; up by 4/3 (eighths).
            RandomCase { 68, 52, 17, 13 }, RandomCase { 1028, 12, 257, 3 },
            RandomCase { 51, 39, 17, 13 }, RandomCase { 68, 52, 51, 39 },
            RandomCase { 51, 39, 68, 52 }, RandomCase { 255, 9, 17, 3 },
            RandomCase { 257, 3, 17, 13 }, RandomCase { 17, 13, 5, 3 },
            // One pixel, one column, one row.
            RandomCase { 1, 1, 1, 1 }, RandomCase { 1, 1, 17, 13 }, RandomCase { 1, 40, 1, 20 },
            RandomCase { 1, 9, 1, 36 }, RandomCase { 17, 13, 1, 1 }, RandomCase { 257, 3, 1, 7 }),
        ::testing::Values(vodra_islem::ResizePath::baseline, vodra_islem::ResizePath::avx2)),
    [](const auto& info) {
        // The four sizes and the path make the name, so a size row entered twice would give a
        // duplicate name, which googletest rejects.
        const RandomCase& c = std::get<0>(info.param);
        return std::to_string(c.w) + "x" + std::to_string(c.h) + "_to_" + std::to_string(c.nw) + "x"
            + std::to_string(c.nh)
            + (std::get<1>(info.param) == vodra_islem::ResizePath::avx2 ? "_avx2" : "_baseline");
    });

} // namespace
