// SPDX-License-Identifier: GPL-3.0-or-later
// Marking up: hidden blocks against a plain per-pixel reference (edges of the picture, areas
// hanging past it, cut blocks), the block side for a selection, and the canvas's new size at
// each anchor, growing and shrinking.
#include "bitmap_compare.h"
#include "u_vodra_islem.h"

#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace {

int floorDivision(int a, int b) { return int(std::floor(double(a) / b)); }

// The plain way: every pixel of area inside the bitmap joins the block (counted from area's
// corner) it lies in; each block's channels are summed, divided in doubles and rounded half to
// even; everything else keeps its word.
std::unique_ptr<TBitmap> referenceHidden(const TBitmap& source, const TRect& area, int side)
{
    const TRect inside = IntersectRect(area, source.BoundsRect());
    std::map<std::pair<int, int>, std::pair<std::array<double, 3>, int>> blocks;
    const auto blockOf = [&](int x, int y) {
        return std::pair { floorDivision(x - area.Left, side), floorDivision(y - area.Top, side) };
    };
    for (int y = inside.Top; y < inside.Bottom; ++y)
        for (int x = inside.Left; x < inside.Right; ++x) {
            auto& [sums, count] = blocks[blockOf(x, y)];
            const std::uint32_t p = WordAt(source, x, y);
            for (int c = 0; c < 3; ++c)
                sums[c] += (p >> (8 * c)) & 0xFF;
            ++count;
        }
    auto out = std::make_unique<TBitmap>();
    out->SetSize(source.Width(), source.Height());
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
            std::uint32_t word = WordAt(source, x, y);
            if (inside.Contains(TPoint { x, y })) {
                const auto& [sums, count] = blocks[blockOf(x, y)];
                word = 0xFF000000u;
                for (int c = 0; c < 3; ++c)
                    word |= std::uint32_t(std::nearbyint(sums[c] / count)) << (8 * c);
            }
            SetWordAt(*out, x, y, word);
        }
    return out;
}

struct HideCase {
    const char* name;
    TRect area;
    int side;
};

void PrintTo(const HideCase& c, std::ostream* os) { *os << c.name; }

class HiddenBlocks : public ::testing::TestWithParam<HideCase> { };

TEST_P(HiddenBlocks, EachBlockIsTheRoundedMeanOfItsPixelsInsideTheAreaAndThePicture)
{
    const HideCase& c = GetParam();
    auto picture = RandomWords(61, 43, unsigned(c.area.Left * 7 + c.area.Top * 13 + c.side));
    const auto expected = referenceHidden(*picture, c.area, c.side);
    hideBlocks(*picture, c.area, c.side);
    EXPECT_TRUE(SameWords(*picture, *expected));
    EXPECT_TRUE(picture->Modified());
}

INSTANTIATE_TEST_SUITE_P(Areas, HiddenBlocks,
    ::testing::Values(HideCase { "inside_whole_blocks", { 8, 4, 40, 28 }, 8 },
        HideCase { "inside_cut_last_blocks", { 3, 5, 30, 25 }, 8 },
        HideCase { "at_the_right_and_bottom_edges", { 30, 20, 61, 43 }, 9 },
        HideCase { "past_the_right_and_bottom_edges", { 45, 30, 90, 70 }, 15 },
        HideCase { "past_the_top_left_corner", { -13, -7, 20, 15 }, 8 },
        HideCase { "the_whole_picture", { 0, 0, 61, 43 }, 15 },
        HideCase { "one_block_larger_than_the_area", { 10, 10, 14, 12 }, 8 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HiddenBlocks, HalvesRoundToEven)
{
    // One block of two pixels per channel value pair: 0.5 goes to 0, 2.5 to 2, 1.5 to 2.
    auto picture = BitmapFromRows({ { 0x000102, 0x010203 } });
    hideBlocks(*picture, TRect { 0, 0, 2, 1 }, 8);
    EXPECT_EQ(RgbAt(*picture, 0, 0), 0x000202u);
    EXPECT_EQ(RgbAt(*picture, 1, 0), 0x000202u);
}

TEST(HiddenBlocks, AnAreaOffThePictureChangesNothing)
{
    auto picture = RandomWords(10, 10, 5);
    auto before = RandomWords(10, 10, 5);
    hideBlocks(*picture, TRect { 10, 0, 30, 10 }, 8);
    EXPECT_TRUE(SameWords(*picture, *before));
    EXPECT_FALSE(picture->Modified());
}

TEST(HiddenBlocks, TwentyFourBitPicturesAreHiddenToo)
{
    auto picture = FilledBitmap(20, 10, RGBColor(10, 20, 30), pf24bit);
    picture->Canvas().SetPixel(0, 0, RGBColor(210, 20, 30)); // red: (63 x 10 + 210) / 64 = 13.1
    hideBlocks(*picture, TRect { 0, 0, 16, 8 }, 8);
    EXPECT_EQ(picture->PixelFormat(), pf32bit);
    EXPECT_EQ(RgbAt(*picture, 7, 7), 0x0D141Eu);
    EXPECT_EQ(RgbAt(*picture, 8, 0), 0x0A141Eu);
    EXPECT_EQ(RgbAt(*picture, 0, 9), 0x0A141Eu); // below the area
}

struct SideCase {
    int width, height, side;
};

class BlockSide : public ::testing::TestWithParam<SideCase> { };

// A third of the shorter side, rounded up, never below 8.
TEST_P(BlockSide, IsAThirdOfTheShorterSideAndAtLeastEight)
{
    const SideCase& c = GetParam();
    EXPECT_EQ(hidingBlockSide(c.width, c.height), c.side);
    EXPECT_EQ(hidingBlockSide(c.height, c.width), c.side);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockSide,
    ::testing::Values(SideCase { 1, 1, 8 }, SideCase { 300, 24, 8 }, SideCase { 300, 25, 9 },
        SideCase { 300, 27, 9 }, SideCase { 300, 28, 10 }, SideCase { 16000, 16000, 5334 }),
    [](const auto& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// ---- the canvas's size ----

struct AnchorCase {
    const char* name;
    CanvasAnchor anchor;
};

void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

const AnchorCase ANCHORS[] = {
    { "top_left", { 0, 0 } },
    { "top", { 1, 0 } },
    { "top_right", { 2, 0 } },
    { "left", { 0, 1 } },
    { "centre", { 1, 1 } },
    { "right", { 2, 1 } },
    { "bottom_left", { 0, 2 } },
    { "bottom", { 1, 2 } },
    { "bottom_right", { 2, 2 } },
};

class CanvasSize : public ::testing::TestWithParam<AnchorCase> { };

// The old picture's corner on the new canvas, worked out from the anchor's name: left, centre
// (the difference halved toward zero) or right.
int cornerFor(int place, int oldSide, int newSide)
{
    const int difference = newSide - oldSide;
    return place == 0 ? 0 : place == 2 ? difference : difference / 2;
}

TEST_P(CanvasSize, KeepsThePixelsAtTheAnchorFillsNewAreaAndCutsTheRest)
{
    const CanvasAnchor a = GetParam().anchor;
    auto picture = RandomWords(5, 4, 11);
    for (auto [w, h] : { std::pair { 10, 9 }, std::pair { 2, 1 }, std::pair { 8, 2 } }) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const auto result = canvasResized(*picture, w, h, a, clFuchsia);
        ASSERT_EQ(result->Width(), w);
        ASSERT_EQ(result->Height(), h);
        const int left = cornerFor(a.column, 5, w), top = cornerFor(a.row, 4, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool old = x - left >= 0 && x - left < 5 && y - top >= 0 && y - top < 4;
                ASSERT_EQ(
                    RgbAt(*result, x, y), old ? RgbAt(*picture, x - left, y - top) : 0xFF00FFu)
                    << "at " << x << ", " << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Anchors, CanvasSize, ::testing::ValuesIn(ANCHORS),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasSize, ASideBelowOneBecomesOne)
{
    auto picture = RandomWords(5, 4, 3);
    const auto result = canvasResized(*picture, 0, -3, CanvasAnchor {}, clWhite);
    EXPECT_EQ(result->Width(), 1);
    EXPECT_EQ(result->Height(), 1);
    EXPECT_EQ(RgbAt(*result, 0, 0), RgbAt(*picture, 0, 0));
}

} // namespace
