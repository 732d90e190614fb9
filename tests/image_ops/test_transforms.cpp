// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-image transforms: mirrors, quarter and half turns, inversion, greyscale.
#include "bitmap_compare.h"
#include "u_vodra_islem.h"

#include <cstring>
#include <functional>

namespace {

// The quarter turn written the plain way, one destination pixel at a time.
std::unique_ptr<TBitmap> referenceQuarterTurn(const TBitmap& src, bool clockwise)
{
    const int w = src.Width();
    const int h = src.Height();
    auto d = std::make_unique<TBitmap>();
    // A quarter turn swaps the sides: a w by h source becomes h wide and w high.
    d->SetSize(h, w);
    // Clockwise, the first destination row is the first source column read from the bottom up: in
    // a 3 by 2 source (0, 0) comes from (0, 1). Counter-clockwise it is the last column read from
    // the top, so (0, 0) comes from (2, 0).
    for (int dy = 0; dy < w; ++dy)
        for (int dx = 0; dx < h; ++dx)
            SetWordAt(
                *d, dx, dy, clockwise ? WordAt(src, dy, h - 1 - dx) : WordAt(src, w - 1 - dy, dx));
    return d;
}

struct Size {
    int w;
    int h;
};

void PrintTo(const Size& s, std::ostream* os) { *os << s.w << "x" << s.h; }

std::string sizeName(const ::testing::TestParamInfo<Size>& info)
{
    return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
}

// Odd and even sides, single rows and columns, and sides that cross the rotation's tiles.
const Size kSizes[] = { { 1, 1 }, { 1, 7 }, { 7, 1 }, { 2, 2 }, { 3, 2 }, { 4, 5 }, { 64, 64 },
    { 65, 63 }, { 130, 67 }, { 129, 200 } };

} // namespace

// a b c        clockwise: d a     counter-clockwise: c f
// d e f                   e b                        b e
//                         f c                        a d
TEST(Dondur90, WorkedExampleBothDirections)
{
    const std::uint32_t a = 0xA0, b = 0xB0, c = 0xC0, d = 0xD0, e = 0xE0, f = 0xF0;
    auto src = BitmapFromRows({ { a, b, c }, { d, e, f } });

    const auto cw = Dondur90(*src, true);
    EXPECT_TRUE(CompareBitmaps(*cw, *BitmapFromRows({ { d, a }, { e, b }, { f, c } }), 0, "cw"));
    const auto ccw = Dondur90(*src, false);
    EXPECT_TRUE(CompareBitmaps(*ccw, *BitmapFromRows({ { c, f }, { b, e }, { a, d } }), 0, "ccw"));
    // The turn returns a new bitmap; neither the source's pixels nor its flag may change here.
    EXPECT_FALSE(src->Modified());
    EXPECT_TRUE(CompareBitmaps(*src, *BitmapFromRows({ { a, b, c }, { d, e, f } })));
}

TEST(Dondur90, ConvertsA24BitSourceAndCarriesAlpha)
{
    auto src = BitmapFromRows({ { 0x010203, 0x040506 } });
    src->SetPixelFormat(pf24bit);
    const auto cw = Dondur90(*src, true);
    // The conversion to 32 bits is done in the source itself, and pixels that had no alpha come
    // out with FF.
    EXPECT_EQ(src->PixelFormat(), pf32bit);
    ASSERT_EQ(cw->Width(), 1);
    ASSERT_EQ(cw->Height(), 2);
    EXPECT_EQ(WordAt(*cw, 0, 0), 0xFF010203u);
    EXPECT_EQ(WordAt(*cw, 0, 1), 0xFF040506u);

    auto withAlpha = RandomWords(3, 1, 5);
    const auto turned = Dondur90(*withAlpha, false);
    // Counter-clockwise, the right end of the row goes to the top. The whole word is compared, so
    // the alpha byte has to travel with the colour.
    EXPECT_EQ(WordAt(*turned, 0, 0), WordAt(*withAlpha, 2, 0));
}

class Sizes : public ::testing::TestWithParam<Size> { };

TEST_P(Sizes, QuarterTurnsMatchThePlainLoop)
{
    auto src = RandomWords(GetParam().w, GetParam().h, 1);
    for (bool clockwise : { true, false }) {
        const auto turned = Dondur90(*src, clockwise);
        EXPECT_TRUE(SameWords(*turned, *referenceQuarterTurn(*src, clockwise)))
            << (clockwise ? "clockwise" : "counter-clockwise");
    }
}

// The sides must swap at the first turn, and the pixels return after one turn back or after the
// loop's three further turns. These identities would also hold if the two directions were
// exchanged; QuarterTurnsMatchThePlainLoop is what pins the direction.
TEST_P(Sizes, FourQuarterTurnsAndTurnThenTurnBackAreIdentity)
{
    auto src = RandomWords(GetParam().w, GetParam().h, 2);
    for (bool clockwise : { true, false }) {
        auto turned = Dondur90(*src, clockwise);
        EXPECT_EQ(turned->Width(), src->Height());
        EXPECT_EQ(turned->Height(), src->Width());
        EXPECT_TRUE(SameWords(*Dondur90(*turned, !clockwise), *src));
        for (int i = 0; i < 3; ++i)
            turned = Dondur90(*turned, clockwise);
        EXPECT_TRUE(SameWords(*turned, *src)) << (clockwise ? "clockwise" : "counter-clockwise");
    }
}

// Each operation works in place on its own copy, so src stays as the reference. In a row of three,
// x 0 is expected to hold source pixel 2, and x 1 keeps its own. The half turn equals both mirrors
// together.
TEST_P(Sizes, MirrorsMovePixelsToTheirMirrorPlace)
{
    const int w = GetParam().w;
    const int h = GetParam().h;
    auto src = RandomWords(w, h, 3);
    auto horizontal = BitmapKopya(*src);
    YatayCevir(*horizontal);
    auto vertical = BitmapKopya(*src);
    DikeyCevir(*vertical);
    auto half = BitmapKopya(*src);
    Dondur180(*half);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(WordAt(*horizontal, x, y), WordAt(*src, w - 1 - x, y)) << x << "," << y;
            ASSERT_EQ(WordAt(*vertical, x, y), WordAt(*src, x, h - 1 - y)) << x << "," << y;
            ASSERT_EQ(WordAt(*half, x, y), WordAt(*src, w - 1 - x, h - 1 - y)) << x << "," << y;
        }
}

TEST_P(Sizes, EveryInPlaceOperationTwiceIsIdentity)
{
    // These four operations undo themselves. GriTonlama does not belong here, because different
    // colours can share one grey.
    const std::pair<const char*, std::function<void(TBitmap&)>> ops[] = {
        { "YatayCevir", YatayCevir },
        { "DikeyCevir", DikeyCevir },
        { "Dondur180", Dondur180 },
        { "TersRenk", TersRenk },
    };
    auto src = RandomWords(GetParam().w, GetParam().h, 4);
    for (const auto& [name, op] : ops) {
        auto bmp = BitmapKopya(*src);
        op(*bmp);
        EXPECT_TRUE(bmp->Modified()) << name;
        op(*bmp);
        EXPECT_TRUE(SameWords(*bmp, *src)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Transforms, Sizes, ::testing::ValuesIn(kSizes), sizeName);

// A mirror across a side of one pixel moves nothing, as x 0 maps to 1 - 1 - 0 = 0, yet the flag
// must still be set: it records the call and not a difference in the pixels.
TEST(Mirrors, SingleColumnOrRowChangesNothingButIsMarkedModified)
{
    auto column = RandomWords(1, 5, 6);
    const auto columnBefore = BitmapKopya(*column);
    YatayCevir(*column);
    EXPECT_TRUE(column->Modified());
    EXPECT_TRUE(SameWords(*column, *columnBefore));

    auto row = RandomWords(5, 1, 7);
    const auto rowBefore = BitmapKopya(*row);
    DikeyCevir(*row);
    EXPECT_TRUE(row->Modified());
    EXPECT_TRUE(SameWords(*row, *rowBefore));
}

// The steps build on one another: left-right puts 3 2 1 on top, top-bottom then puts 9 8 7 there,
// and the half turn undoes both and restores the start. The centre 5 stays put throughout.
TEST(Mirrors, OddWidthAndHeightKeepTheMiddle)
{
    auto bmp = BitmapFromRows({ { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } });
    YatayCevir(*bmp);
    EXPECT_TRUE(CompareBitmaps(*bmp, *BitmapFromRows({ { 3, 2, 1 }, { 6, 5, 4 }, { 9, 8, 7 } })));
    DikeyCevir(*bmp);
    EXPECT_TRUE(CompareBitmaps(*bmp, *BitmapFromRows({ { 9, 8, 7 }, { 6, 5, 4 }, { 3, 2, 1 } })));
    Dondur180(*bmp);
    EXPECT_TRUE(CompareBitmaps(*bmp, *BitmapFromRows({ { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } })));
}

// Every operation accepts a one-pixel image and converts a 24-bit one first.
TEST(OnePixel, EveryOperation)
{
    // Index i pairs an operation with expected[i], so both lists must keep the same order and
    // length.
    const std::pair<const char*, std::function<void(TBitmap&)>> ops[] = {
        { "YatayCevir", YatayCevir },
        { "DikeyCevir", DikeyCevir },
        { "Dondur180", Dondur180 },
        { "TersRenk", TersRenk },
        { "GriTonlama", GriTonlama },
    };
    // The mirrors and the half turn leave a single pixel alone; inversion gives 0xFF - 0x10 = 0xEF
    // for red and likewise for the others. Grey is (77 * 16 + 150 * 32 + 29 * 48) / 256 = 7424 /
    // 256 = 29, or 0x1D.
    const std::uint32_t expected[] = { 0x102030, 0x102030, 0x102030, 0xEFDFCF, 0x1D1D1D };
    for (std::size_t i = 0; i < std::size(ops); ++i) {
        auto bmp = BitmapFromRows({ { 0x102030 } });
        bmp->SetPixelFormat(pf24bit);
        ops[i].second(*bmp);
        EXPECT_EQ(bmp->PixelFormat(), pf32bit) << ops[i].first;
        EXPECT_TRUE(bmp->Modified()) << ops[i].first;
        EXPECT_EQ(RgbAt(*bmp, 0, 0), expected[i]) << ops[i].first;
    }
    auto bmp = BitmapFromRows({ { 0x102030 } });
    for (bool clockwise : { true, false }) {
        const auto turned = Dondur90(*bmp, clockwise);
        EXPECT_EQ(turned->Width(), 1);
        EXPECT_EQ(turned->Height(), 1);
        EXPECT_EQ(RgbAt(*turned, 0, 0), 0x102030u);
    }
}

// Colour bytes become 255 minus themselves, as 0x12 to 0xED, while the alpha byte passes through.
// The alphas 00, 7F and FF show that it is neither inverted nor forced to a fixed value.
TEST(TersRenk, InvertsColourAndKeepsAlpha)
{
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(3, 1);
    SetWordAt(*bmp, 0, 0, 0x00000000u); // black, alpha 0
    SetWordAt(*bmp, 1, 0, 0x7FFFFFFFu); // white, alpha 7F
    SetWordAt(*bmp, 2, 0, 0xFF123456u);
    TersRenk(*bmp);
    EXPECT_EQ(WordAt(*bmp, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(WordAt(*bmp, 1, 0), 0x7F000000u);
    EXPECT_EQ(WordAt(*bmp, 2, 0), 0xFFEDCBA9u);
}

struct GreyCase {
    const char* name;
    std::uint32_t rgb;
    std::uint32_t grey;
};

void PrintTo(const GreyCase& c, std::ostream* os) { *os << c.name; }

// The weights are 77, 150 and 29 out of 256, with the fraction dropped. Red 255 gives 19635 / 256
// = 76.7, so 76, where rounding would give 77. Red 100, green 150, blue 200 gives 36000 / 256 =
// 140.6, so 140.
class GriTonlamaTest : public ::testing::TestWithParam<GreyCase> { };

TEST_P(GriTonlamaTest, WeightsAndTruncation)
{
    // Nine pixels: the four-at-a-time path and the single tail pixel both see the colour.
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(9, 1);
    for (int x = 0; x < 9; ++x)
        SetWordAt(*bmp, x, 0, 0x5A000000u | GetParam().rgb);
    GriTonlama(*bmp);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(WordAt(*bmp, x, 0), 0x5A000000u | GetParam().grey * 0x010101u) << "pixel " << x;
}

// A channel alone at 255 or 128 tells its weight: one more or one less changes the result,
// and so does rounding instead of truncating.
INSTANTIATE_TEST_SUITE_P(Table, GriTonlamaTest,
    ::testing::Values(GreyCase { "red_255_to_76", 0xFF0000, 76 },
        GreyCase { "green_255_to_149", 0x00FF00, 149 }, GreyCase { "blue_255_to_28", 0x0000FF, 28 },
        GreyCase { "red_128_to_38", 0x800000, 38 }, GreyCase { "green_128_to_75", 0x008000, 75 },
        GreyCase { "blue_128_to_14", 0x000080, 14 }, GreyCase { "white_255", 0xFFFFFF, 255 },
        GreyCase { "black_0", 0x000000, 0 }, GreyCase { "r100_g150_b200_to_140", 0x6496C8, 140 },
        GreyCase { "r1_g1_b0_to_0", 0x010100, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GriTonlama, RandomPixelsFollowTheWeightedSum)
{
    // A width of 37 is nine groups of four and one pixel over, so each row also ends in a tail
    // pixel.
    auto bmp = RandomWords(37, 5, 8);
    const auto before = BitmapKopya(*bmp);
    GriTonlama(*bmp);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) {
            const std::uint32_t p = WordAt(*before, x, y);
            // The sum is at most 256 * 255 = 65280, so g fits in a byte after the division.
            const std::uint32_t g
                = (77 * (p >> 16 & 0xFF) + 150 * (p >> 8 & 0xFF) + 29 * (p & 0xFF)) / 256;
            ASSERT_EQ(WordAt(*bmp, x, y), (p & 0xFF000000u) | g << 16 | g << 8 | g)
                << x << "," << y;
        }
}

// The weights add up to 256, so a grey v gives 256 * v / 256 = v exactly. The factor 0x01010101
// puts v in the alpha byte too, which has to survive at every value.
TEST(GriTonlama, GreyPixelsKeepTheirValue)
{
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(256, 1);
    for (int v = 0; v < 256; ++v)
        SetWordAt(*bmp, v, 0, std::uint32_t(v) * 0x01010101u);
    GriTonlama(*bmp);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(WordAt(*bmp, v, 0), std::uint32_t(v) * 0x01010101u) << v;
}
