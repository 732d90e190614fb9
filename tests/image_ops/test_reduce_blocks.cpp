// SPDX-License-Identifier: GPL-3.0-or-later
// The reduced copies the reduced view shows: rounded block means, cut blocks at the edges, the
// region and target placement, and a one-pixel line that must stay visible.
#include "bitmap_compare.h"
#include "u_vodra_islem.h"

#include <random>

namespace {

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

std::unique_ptr<TBitmap> reducedOf(const TBitmap& src, int side)
{
    auto out = BosBitmap(ceilDiv(src.Width(), side), ceilDiv(src.Height(), side), clFuchsia);
    reduceBlocks(src, side, TRect { 0, 0, out->Width(), out->Height() }, *out, TPoint {});
    return out;
}

struct Rounding {
    const char* name;
    std::vector<std::uint32_t> pixels; // $RRGGBB, one row of one block (the block is 2 wide)
    int rows;
    std::uint32_t expected;
};

void PrintTo(const Rounding& c, std::ostream* os) { *os << c.name; }

class BlockRounding : public ::testing::TestWithParam<Rounding> { };

// One block of two columns and one or two rows, each channel with its own values.
TEST_P(BlockRounding, RoundsTheMeanHalfToEvenPerChannel)
{
    const Rounding& c = GetParam();
    auto src = std::make_unique<TBitmap>();
    src->SetSize(2, c.rows);
    for (int i = 0; i < int(c.pixels.size()); ++i)
        SetWordAt(*src, i % 2, i / 2, 0xFF000000u | c.pixels[std::size_t(i)]);
    auto out = BosBitmap(1, 1, clFuchsia);
    reduceBlocks(*src, 2, TRect { 0, 0, 1, 1 }, *out, TPoint {});
    EXPECT_EQ(WordAt(*out, 0, 0), 0xFF000000u | c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BlockRounding,
    ::testing::Values(
        // 0.5 goes down to 0, 1.5 up to 2, 0.75 to 1 (red, green, blue in turn).
        Rounding {
            "halves_to_even_and_nearest", { 0x000100, 0x000101, 0x010201, 0x010201 }, 2, 0x000201 },
        Rounding {
            "quarter_and_three_quarters", { 0xFF0304, 0xFF0304, 0xFF0304, 0xFE0400 }, 2, 0xFF0303 },
        // A block cut by the bottom edge averages its two pixels: 2.5 to 2, 1.5 to 2, 7 stays.
        Rounding { "cut_block_of_two", { 0x020107, 0x030207 }, 1, 0x020207 },
        Rounding { "white_stays_white", { 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF }, 2, 0xFFFFFF }),
    [](const auto& info) { return std::string(info.param.name); });

struct Sized {
    int w, h, side;
};

class BlockReference : public ::testing::TestWithParam<Sized> { };

// Random pixels (alpha included, which never counts), every block against the plain mean.
TEST_P(BlockReference, EveryBlockIsTheRoundedMeanOfWhatLiesInIt)
{
    const Sized s = GetParam();
    std::mt19937 rng(unsigned(s.w * 131 + s.h * 7 + s.side));
    auto src = std::make_unique<TBitmap>();
    src->SetSize(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            SetWordAt(*src, x, y, std::uint32_t(rng()));
    const auto out = reducedOf(*src, s.side);
    ASSERT_EQ(out->Width(), ceilDiv(s.w, s.side));
    ASSERT_EQ(out->Height(), ceilDiv(s.h, s.side));
    for (int y = 0; y < out->Height(); ++y)
        for (int x = 0; x < out->Width(); ++x)
            ASSERT_EQ(WordAt(*out, x, y), ReferenceReducedPixel(*src, s.side, x, y))
                << "block " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockReference,
    ::testing::Values(Sized { 37, 23, 1 }, Sized { 37, 23, 2 }, Sized { 37, 23, 3 },
        Sized { 64, 48, 4 }, Sized { 70, 41, 8 }, Sized { 33, 50, 16 }, Sized { 15, 9, 16 },
        Sized { 1, 40, 16 }, Sized { 40, 1, 5 }),
    [](const auto& info) {
        return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) + "_by_"
            + std::to_string(info.param.side);
    });

TEST(ReduceBlocks, AWhiteSixteenBySixteenBlockSumsWithoutOverflow)
{
    const auto out = reducedOf(*BosBitmap(32, 16, clWhite), 16);
    EXPECT_EQ(WordAt(*out, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(WordAt(*out, 1, 0), 0xFFFFFFFFu);
}

// A one-pixel black line on white, seen at one sixteenth: 15 white pixels of 16 in each row of
// the blocks it crosses give 239.06, so the line shows as a grey column.
TEST(ReduceBlocks, AOnePixelLineStaysVisibleAtOneSixteenth)
{
    auto src = BosBitmap(64, 64, clWhite);
    for (int y = 0; y < 64; ++y)
        SetWordAt(*src, 37, y, 0xFF000000u);
    const auto out = reducedOf(*src, 16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(RgbAt(*out, x, y), x == 2 ? 0xEFEFEFu : 0xFFFFFFu) << x << "," << y;
}

// Only the blocks of the region are written, its top-left block at the given point; blocks past
// the source or the target are left out.
TEST(ReduceBlocks, WritesTheRegionAtThePointAndNothingElse)
{
    auto src = std::make_unique<TBitmap>();
    src->SetSize(10, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            SetWordAt(*src, x, y, 0xFF000000u | std::uint32_t(x * 20 + y));
    const auto whole = reducedOf(*src, 2); // 5 x 3 blocks
    auto out = BosBitmap(4, 4, clFuchsia);
    // Blocks (3, 1) to (5, 3): column 5 and row 3 lie past the source.
    reduceBlocks(*src, 2, TRect { 3, 1, 6, 4 }, *out, TPoint { 1, 2 });
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool written = (x == 1 || x == 2) && (y == 2 || y == 3);
            const std::uint32_t expected
                = written ? WordAt(*whole, x - 1 + 3, y - 2 + 1) : 0xFFFF00FFu;
            EXPECT_EQ(WordAt(*out, x, y), expected) << x << "," << y;
        }
    EXPECT_TRUE(out->Modified());
}

} // namespace
