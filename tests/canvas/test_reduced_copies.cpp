// SPDX-License-Identifier: GPL-3.0-or-later
// The reduced copies behind the reduced view: exact block means at every divisor, refreshed where
// the document was said to change and only as far as they are about to be shown, made anew for
// another divisor, and sized anew when the document is replaced by one of another size.
#include "bitmap_compare.h"
#include "canvas_fixture.h"
#include "u_vodra_tuval_kucult.h"

namespace {

::testing::AssertionResult levelIsReducedImage(
    const TBitmap& level, const TBitmap& image, int d, const TRect& where)
{
    for (int y = where.Top; y < where.Bottom; ++y)
        for (int x = where.Left; x < where.Right; ++x)
            if (WordAt(level, x, y) != ReferenceReducedPixel(image, d, x, y))
                return ::testing::AssertionFailure() << "level pixel " << x << "," << y;
    return ::testing::AssertionSuccess();
}

class ReducedCopiesTest : public ::testing::TestWithParam<int> {
protected:
    // Three tiles across and two down, the last ones cut.
    std::unique_ptr<TBitmap> image = patternBitmap(600, 300);
    ReducedCopies copies;
};

TEST_P(ReducedCopiesTest, EveryLevelIsTheRoundedBlockMeanOfTheImage)
{
    const int d = GetParam();
    const TRect all = ReducedCopies::levelRect(600, 300, d);
    const TBitmap& level = copies.level(*image, d, all);
    ASSERT_EQ(level.Width(), (600 + d - 1) / d);
    ASSERT_EQ(level.Height(), (300 + d - 1) / d);
    EXPECT_TRUE(levelIsReducedImage(level, *image, d, all));
}

// A change is taken in only where it was announced, and only for the part asked for: the tile
// asked for shows the change, a stale tile not asked for still shows the old pixels, and asking
// for everything brings all of it up to date.
TEST_P(ReducedCopiesTest, ChangesAreTakenInTileByTileWhereTheyAreShown)
{
    const int d = GetParam();
    const TRect all = ReducedCopies::levelRect(600, 300, d);
    copies.level(*image, d, all);
    image->Canvas().Brush.Color = clRed;
    image->Canvas().FillRect(TRect { 10, 10, 590, 290 }); // every tile
    copies.changed(TRect { 10, 10, 590, 290 });
    const int tile = ReducedCopies::tileSideAt(d);
    const TRect first { 0, 0, tile, tile };
    const TBitmap& level = copies.level(*image, d, first);
    EXPECT_TRUE(levelIsReducedImage(level, *image, d, first));
    const int x = 500 / d, y = 200 / d; // in the last tile, red now
    EXPECT_NE(WordAt(level, x, y), ReferenceReducedPixel(*image, d, x, y))
        << "a tile not shown yet was refreshed";
    EXPECT_TRUE(levelIsReducedImage(copies.level(*image, d, all), *image, d, all));
}

TEST_P(ReducedCopiesTest, ChangesReachingPastTheImageAreCutToIt)
{
    const int d = GetParam();
    const TRect all = ReducedCopies::levelRect(600, 300, d);
    copies.level(*image, d, all);
    image->Canvas().Brush.Color = clBlue;
    image->Canvas().FillRect(TRect { 0, 0, 600, 300 });
    copies.changed(TRect { -1000, -1000, 100000, 100000 });
    EXPECT_TRUE(levelIsReducedImage(copies.level(*image, d, all), *image, d, all));
}

TEST_P(ReducedCopiesTest, AReplacedDocumentGetsLevelsOfItsOwnSize)
{
    const int d = GetParam();
    copies.level(*image, d, ReducedCopies::levelRect(600, 300, d));
    auto other = patternBitmap(37, 517);
    copies.replaced(*other);
    const TRect all = ReducedCopies::levelRect(37, 517, d);
    const TBitmap& level = copies.level(*other, d, all);
    EXPECT_EQ(level.Width(), all.Width());
    EXPECT_EQ(level.Height(), all.Height());
    EXPECT_TRUE(levelIsReducedImage(level, *other, d, all));
}

TEST_P(ReducedCopiesTest, AReplacedDocumentOfTheSameSizeIsReducedAfresh)
{
    const int d = GetParam();
    const TRect all = ReducedCopies::levelRect(600, 300, d);
    copies.level(*image, d, all);
    auto other = BosBitmap(600, 300, clGreen);
    copies.replaced(*other);
    EXPECT_TRUE(levelIsReducedImage(copies.level(*other, d, all), *other, d, all));
}

TEST_P(ReducedCopiesTest, ALevelFreedByAZoomChangeIsMadeAgainWhenNeeded)
{
    const int d = GetParam();
    const TRect all = ReducedCopies::levelRect(600, 300, d);
    copies.level(*image, d, all);
    copies.keepOnly(1);
    image->Canvas().Brush.Color = clYellow;
    image->Canvas().FillRect(TRect { 0, 0, 300, 300 }); // not announced: the level is gone
    EXPECT_TRUE(levelIsReducedImage(copies.level(*image, d, all), *image, d, all));
}

// A change of the two blocks either side of the first tile boundary refreshes both tiles it
// touches, and no other: a block blackened elsewhere behind the copies' back stays unseen.
TEST_P(ReducedCopiesTest, AChangeRefreshesTheTilesItTouchesAndNoOthers)
{
    const int d = GetParam();
    const TRect all = ReducedCopies::levelRect(600, 300, d);
    const int tile = ReducedCopies::tileSideAt(d);
    ASSERT_LT(2 * tile * d, 600) << "a third tile across";
    copies.level(*image, d, all);
    const auto before = BitmapKopya(*image);
    image->Canvas().Brush.Color = clBlack;
    const TRect announced { (tile - 1) * d, 0, (tile + 1) * d, d };
    image->Canvas().FillRect(announced);
    image->Canvas().FillRect(TRect { 2 * tile * d, 0, (2 * tile + 1) * d, d });
    copies.changed(announced);
    const TBitmap& level = copies.level(*image, d, all);
    for (int x : { tile - 1, tile })
        EXPECT_EQ(RgbAt(level, x, 0), 0u) << "level column " << x;
    EXPECT_EQ(WordAt(level, 2 * tile, 0), ReferenceReducedPixel(*before, d, 2 * tile, 0));
}

// One level is kept: asking for another divisor makes it anew, exact, in place of the first.
TEST_P(ReducedCopiesTest, AnotherDivisorGetsALevelOfItsOwn)
{
    const int d = GetParam();
    const int other = d == 3 ? 5 : 3;
    copies.level(*image, other, ReducedCopies::levelRect(600, 300, other));
    const std::size_t otherBytes = copies.bytes();
    const TRect all = ReducedCopies::levelRect(600, 300, d);
    const TBitmap& level = copies.level(*image, d, all);
    EXPECT_TRUE(levelIsReducedImage(level, *image, d, all));
    EXPECT_GE(copies.bytes(), level.ByteSize());
    EXPECT_LT(copies.bytes(), level.ByteSize() + otherBytes) << "the other level was kept";
}

INSTANTIATE_TEST_SUITE_P(Divisors, ReducedCopiesTest,
    ::testing::Values(2, 3, 4, 5, 7, 8, 12, 16, 100, 256),
    [](const auto& info) { return "one_" + std::to_string(info.param) + "th"; });

} // namespace
