// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel primitives: colour words, blank bitmaps, copies, pixel reads, region copies.
#include "bitmap_compare.h"
#include "u_vodra_islem.h"

#include <QGuiApplication>
#include <QPalette>

#include <cstring>

namespace {

// Every pixel distinct, so a shifted or mirrored copy shows.
std::unique_ptr<TBitmap> numbered(int w, int h)
{
    // The row goes in bits 12 to 23 and the column in bits 0 to 11, so values stay distinct while
    // both sides are at most 4096. Pixel (2, 1) becomes 0x11001002. The alpha of 0x11 also shows
    // whether a copy resets that byte.
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetWordAt(*bmp, x, y, 0x11000000u | std::uint32_t(y << 12 | x));
    return bmp;
}

} // namespace

// TColor has blue in its high colour byte and red in the low one. 0x00A0B0C0 is therefore red C0,
// green B0, blue A0, and the word becomes 0xFFC0B0A0.
TEST(BGRARenk, PutsRedInByteTwoAndOpaqueAlpha)
{
    EXPECT_EQ(BGRARenk(TColor(0x00A0B0C0)), 0xFFC0B0A0u);
    EXPECT_EQ(BGRARenk(clRed), 0xFFFF0000u);
    EXPECT_EQ(BGRARenk(clBlue), 0xFF0000FFu);
    EXPECT_EQ(BGRARenk(clBlack), 0xFF000000u);
}

TEST(BGRARenk, IgnoresTheHighByte)
{
    // clNone's high byte is not a system-colour marker; only the low 24 bits count.
    EXPECT_EQ(BGRARenk(RENK_YOK), 0xFFFFFFFFu);
    // The 01 on top is dropped, and what is left has red 56 and blue 12, giving 0xFF563412.
    EXPECT_EQ(BGRARenk(TColor(0x01123456)), 0xFF563412u);
}

TEST(BGRARenk, ResolvesSystemColours)
{
    // The expected value is read from the palette while the test runs, because the button colour
    // depends on the desktop's theme and cannot be a constant.
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    const std::uint32_t expected = 0xFF000000u | std::uint32_t(face.red()) << 16
        | std::uint32_t(face.green()) << 8 | std::uint32_t(face.blue());
    EXPECT_EQ(BGRARenk(clBtnFace), expected);
}

// Zero and a negative side are both raised to 1, so the caller gets a real pixel, already in the
// requested colour.
TEST(BosBitmap, SizesBelowOneBecomeOne)
{
    const auto bmp = BosBitmap(0, -5, TColor(0x00123456));
    ASSERT_EQ(bmp->Width(), 1);
    ASSERT_EQ(bmp->Height(), 1);
    EXPECT_EQ(bmp->PixelFormat(), pf32bit);
    EXPECT_EQ(WordAt(*bmp, 0, 0), 0xFF563412u);
}

TEST(BosBitmap, FillsEveryPixelWithTheColour)
{
    const auto bmp = BosBitmap(7, 3, clRed);
    ASSERT_EQ(bmp->Width(), 7);
    ASSERT_EQ(bmp->Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(WordAt(*bmp, x, y), 0xFFFF0000u) << x << "," << y;
    // Painting the background does not count as a change, which lets the other tests use the flag
    // to see what the function under test did.
    EXPECT_FALSE(bmp->Modified());
}

// The fill must hold the resolved colour. Reading it back gives plain red, green and blue, not the
// system colour's own number.
TEST(BosBitmap, SystemColourFillsWithItsCurrentValue)
{
    const auto bmp = BosBitmap(3, 2, clBtnFace);
    EXPECT_EQ(WordAt(*bmp, 2, 1), BGRARenk(clBtnFace));
    EXPECT_EQ(PikselRengi(*bmp, 0, 0), ColorToRGB(clBtnFace));
}

TEST(BitmapKopya, IsAnIndependentCopyOfEveryByte)
{
    auto src = numbered(5, 4);
    auto copy = BitmapKopya(*src);
    ASSERT_EQ(copy->Width(), 5);
    ASSERT_EQ(copy->Height(), 4);
    // Rows are compared byte by byte, 5 pixels of 4 bytes, so the alpha of 0x11 has to be copied
    // as well.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(copy->ScanLine(y), src->ScanLine(y), 5 * 4), 0) << "row " << y;
    // Writes to the copy after the comparison. If the two shared their pixels, the source would
    // now hold 0 here and not 0x11001002.
    SetWordAt(*copy, 2, 1, 0);
    EXPECT_EQ(WordAt(*src, 2, 1), 0x11000000u | (1 << 12 | 2));
}

TEST(BitmapKopya, OnePixel)
{
    auto src = BitmapFromRows({ { 0xABCDEF } });
    auto copy = BitmapKopya(*src);
    ASSERT_NE(copy.get(), src.get());
    EXPECT_EQ(RgbAt(*copy, 0, 0), 0xABCDEFu);
    SetWordAt(*copy, 0, 0, 0xFF000000u);
    EXPECT_EQ(RgbAt(*src, 0, 0), 0xABCDEFu);
}

// The copy is widened to 32 bits but the source must keep its 24, so the conversion has to happen
// on the copy's side.
TEST(BitmapKopya, Of24BitSourceIs32BitAndLeavesSourceFormat)
{
    auto src = BitmapFromRows({ { 0x102030, 0x405060 }, { 0x708090, 0xA0B0C0 } });
    src->SetPixelFormat(pf24bit);
    auto copy = BitmapKopya(*src);
    EXPECT_EQ(src->PixelFormat(), pf24bit);
    EXPECT_EQ(copy->PixelFormat(), pf32bit);
    EXPECT_EQ(RgbAt(*copy, 0, 0), 0x102030u);
    EXPECT_EQ(RgbAt(*copy, 1, 0), 0x405060u);
    EXPECT_EQ(RgbAt(*copy, 0, 1), 0x708090u);
    EXPECT_EQ(RgbAt(*copy, 1, 1), 0xA0B0C0u);
}

TEST(PikselRengi, OutsideTheImageIsRenkYok)
{
    const auto bmp = BosBitmap(4, 3, clWhite);
    // Pins the number itself, since the checks below would pass with whatever value the constant
    // had.
    EXPECT_EQ(RENK_YOK, 0x1FFFFFFF);
    // One step past each edge of a 4 by 3 image. The read at (3, 2) afterwards is the last pixel
    // still inside.
    for (TPoint p : { TPoint { -1, 0 }, TPoint { 4, 0 }, TPoint { 0, 3 }, TPoint { 0, -1 } })
        EXPECT_EQ(PikselRengi(*bmp, p.X, p.Y), RENK_YOK) << p.X << "," << p.Y;
    EXPECT_EQ(PikselRengi(*bmp, 3, 2), clWhite);
}

TEST(PikselRengi, OnePixelImage)
{
    auto bmp = BitmapFromRows({ { 0x123456 } });
    EXPECT_EQ(PikselRengi(*bmp, 0, 0), RGBColor(0x12, 0x34, 0x56));
    EXPECT_EQ(PikselRengi(*bmp, 1, 0), RENK_YOK);
    EXPECT_EQ(PikselRengi(*bmp, 0, 1), RENK_YOK);
}

TEST(PikselRengi, ReturnsBgrAsColourAndDropsAlpha)
{
    auto bmp = BosBitmap(2, 2, clWhite);
    SetWordAt(*bmp, 1, 1, 0x000C0B0Au); // blue 0A, green 0B, red 0C, alpha 0
    // The word has blue in its low byte and TColor has red there, so 0C0B0A comes back as 0A0B0C.
    // The alpha of 0 leaves no trace in the result.
    EXPECT_EQ(PikselRengi(*bmp, 1, 1), TColor(0x000A0B0C));
}

// Reading must not change the bitmap, so the format is checked again after the read. The last
// pixel is used because its place in the row depends on the right number of bytes per pixel.
TEST(PikselRengi, Reads24BitBitmapWithoutConverting)
{
    auto bmp = BitmapFromRows({ { 0x010203, 0x040506, 0x070809 } });
    bmp->SetPixelFormat(pf24bit);
    EXPECT_EQ(PikselRengi(*bmp, 2, 0), RGBColor(0x07, 0x08, 0x09));
    EXPECT_EQ(bmp->PixelFormat(), pf24bit);
}

// A requested rectangle and the part of the 100 by 100 source that should come back.
struct RegionCase {
    const char* name;
    TRect bolge;
    TRect expected; // the part of the source that lands at (0, 0); empty means one white pixel
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

class BolgeKopyaTest : public ::testing::TestWithParam<RegionCase> { };

// Covers both outcomes of a region copy: the overlap with the source, or a single white pixel when
// there is none, so the caller never gets a bitmap without pixels.
TEST_P(BolgeKopyaTest, CopiesTheClippedRectangle)
{
    const RegionCase& c = GetParam();
    auto src = numbered(100, 100);
    const auto d = BolgeKopya(*src, c.bolge);
    if (c.expected.IsEmpty()) {
        ASSERT_EQ(d->Width(), 1);
        ASSERT_EQ(d->Height(), 1);
        EXPECT_EQ(WordAt(*d, 0, 0), 0xFFFFFFFFu);
        return;
    }
    ASSERT_EQ(d->Width(), c.expected.Width());
    ASSERT_EQ(d->Height(), c.expected.Height());
    // Each row is compared with the source from the clipped left edge, at 4 bytes a pixel. For
    // "bottom_right_overhang" that is offset 380 in rows 90 to 99, with 20 bytes a row.
    for (int y = 0; y < d->Height(); ++y)
        ASSERT_EQ(
            std::memcmp(d->ScanLine(y), src->ScanLine(c.expected.Top + y) + 4 * c.expected.Left,
                std::size_t(d->Width()) * 4),
            0)
            << "row " << y;
}

// The right and bottom edges are exclusive, so { 99, 0, 100, 1 } is the one pixel in the top right
// corner. The reversed rectangle is not turned round: it counts as empty and gives the white
// pixel.
INSTANTIATE_TEST_SUITE_P(Regions, BolgeKopyaTest,
    ::testing::Values(RegionCase { "top_left_overhang", { -10, -10, 5, 5 }, { 0, 0, 5, 5 } },
        RegionCase { "inside", { 20, 30, 27, 41 }, { 20, 30, 27, 41 } },
        RegionCase { "bottom_right_overhang", { 95, 90, 130, 120 }, { 95, 90, 100, 100 } },
        RegionCase { "whole_and_more", { -1, -1, 101, 101 }, { 0, 0, 100, 100 } },
        RegionCase { "single_pixel", { 99, 0, 100, 1 }, { 99, 0, 100, 1 } },
        RegionCase { "far_outside", { 200, 200, 300, 300 }, {} },
        RegionCase { "empty", { 10, 10, 10, 20 }, {} },
        RegionCase { "reversed_not_normalised", { 50, 50, 10, 10 }, {} },
        RegionCase { "zero_rect_at_origin", { 0, 0, 0, 0 }, {} }),
    [](const auto& info) { return std::string(info.param.name); });

// Copying from the source must neither alter its pixels nor set its modified flag.
TEST(BolgeKopya, LeavesTheSourceAlone)
{
    auto src = numbered(10, 10);
    const auto before = BitmapKopya(*src);
    const auto d = BolgeKopya(*src, TRect { 2, 2, 6, 6 });
    EXPECT_TRUE(CompareBitmaps(*src, *before));
    EXPECT_FALSE(src->Modified());
}

TEST(BolgeKopya, Of24BitSource)
{
    auto src = BitmapFromRows({ { 0x111111, 0x222222 }, { 0x333333, 0x444444 } });
    src->SetPixelFormat(pf24bit);
    // The right-hand column, one pixel wide and two high. A copy that treated the 24-bit rows as
    // four bytes a pixel would read the wrong place.
    const auto d = BolgeKopya(*src, TRect { 1, 0, 2, 2 });
    EXPECT_EQ(d->PixelFormat(), pf32bit);
    ASSERT_EQ(d->Width(), 1);
    ASSERT_EQ(d->Height(), 2);
    EXPECT_EQ(RgbAt(*d, 0, 0), 0x222222u);
    EXPECT_EQ(RgbAt(*d, 0, 1), 0x444444u);
}
