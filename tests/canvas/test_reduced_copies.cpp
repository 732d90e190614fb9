// The reduced copies behind the reduced view: exact block means at every divisor, refreshed where
// the document was said to change and only as far as they are about to be shown, and sized anew
// when the document is replaced by one of another size.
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
    const int tile = ReducedCopies::tileSide / d;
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

INSTANTIATE_TEST_SUITE_P(Divisors, ReducedCopiesTest, ::testing::Values(2, 4, 8, 16),
    [](const auto& info) { return "one_" + std::to_string(info.param) + "th"; });

} // namespace
