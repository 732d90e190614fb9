// SPDX-License-Identifier: GPL-3.0-or-later
// Tool glyphs: untouched corners (the bottom-left one is the buttons' transparent colour), the
// pixels that make each picture recognisable, and reuse of one bitmap.
#include <gtest/gtest.h>

#include "bitmap_compare.h"
#include "u_vodra_arac.h"

#include <cstring>
#include <vector>

namespace {

// Draws tool glyphs with AracSimgesiCiz and reads their pixels back as 0xRRGGBB values. FUCHSIA is
// the background, so any other colour counts as drawn. Two tables drive the parameterised tests,
// one of sample pixels per tool and one of accent blobs, while the single tests cover line width,
// the dotted frame, text edges, out-of-range tools and drawing into a used bitmap. Each test draws
// into bitmaps of its own, so their order does not matter.
constexpr std::uint32_t FUCHSIA = 0xFF00FF;
constexpr std::uint32_t INK = 0x202020;
constexpr std::uint32_t ACCENT = 0xC8102E;
constexpr std::uint32_t ERASER = 0xFFB4B4;
constexpr std::uint32_t WHITE = 0xFFFFFF;

struct Pixel {
    int x, y;
    std::uint32_t rgb;
};

struct GlyphCase {
    const char* name;
    int arac;
    std::vector<Pixel> pixels;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const GlyphCase& value, std::ostream* os) { *os << value.name; }

// FUCHSIA entries assert gaps. For the line, ink at (12, 12) with background at (6, 6) and (18,
// 18) rules out a line along the falling diagonal; for the outlines, a background centre proves
// they are not filled. Text lists no pixels and relies on the corner and ink count checks.
const GlyphCase GLYPHS[] = {
    { "pen", arKalem, { { 11, 13, INK }, { 17, 7, ACCENT } } },
    { "brush", arFirca, { { 17, 7, INK }, { 10, 15, ACCENT } } },
    { "eraser", arSilgi, { { 14, 11, ERASER }, { 10, 16, WHITE } } },
    { "line", arCizgi, { { 12, 12, INK }, { 6, 6, FUCHSIA }, { 18, 18, FUCHSIA } } },
    { "rectangle", arDikdortgen, { { 12, 12, FUCHSIA }, { 12, 6, INK }, { 4, 12, INK } } },
    { "ellipse", arElips, { { 12, 12, FUCHSIA }, { 12, 6, INK }, { 3, 6, FUCHSIA } } },
    { "rounded_rectangle", arYuvarlakDikdortgen,
        { { 12, 12, FUCHSIA }, { 12, 6, INK }, { 3, 12, INK }, { 3, 6, FUCHSIA } } },
    { "fill_bucket", arDolgu, { { 12, 10, WHITE }, { 19, 16, ACCENT } } },
    { "text", arMetin, {} },
    { "colour_picker", arDamlalik, { { 17, 8, INK }, { 8, 16, INK } } },
    { "selection", arSecim, { { 12, 12, FUCHSIA } } },
};

class Glyph : public ::testing::TestWithParam<GlyphCase> { };

int countOf(const TBitmap& bmp, std::uint32_t rgb)
{
    int n = 0;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            n += RgbAt(bmp, x, y) == rgb;
    return n;
}

TEST_P(Glyph, CornersKeepTheBackgroundAndThePictureIsDrawn)
{
    TBitmap bmp;
    AracSimgesiCiz(bmp, GetParam().arac);
    ASSERT_EQ(bmp.Width(), 24);
    ASSERT_EQ(bmp.Height(), 24);
    for (auto [x, y] : { std::pair { 0, 23 }, { 0, 0 }, { 23, 0 }, { 23, 23 } })
        EXPECT_EQ(RgbAt(bmp, x, y), FUCHSIA) << "corner " << x << ", " << y;
    for (const Pixel& p : GetParam().pixels)
        EXPECT_EQ(RgbAt(bmp, p.x, p.y), p.rgb) << "pixel " << p.x << ", " << p.y;
    // Eraser pink and white are left out of the sum, so at least 11 pixels must be ink or accent
    // whatever else is filled.
    EXPECT_GT(countOf(bmp, INK) + countOf(bmp, ACCENT), 10) << "too little drawn";
    // The canvas must come back with a solid brush, even after glyphs whose shapes are left
    // unfilled.
    EXPECT_EQ(bmp.Canvas().Brush.Style, bsSolid);
}

INSTANTIATE_TEST_SUITE_P(AllTools, Glyph, ::testing::ValuesIn(GLYPHS),
    [](const auto& info) { return std::string(info.param.name); });

// A setting stays in force until the glyph changes it: the pen's accent line is drawn with the
// 1-pixel pen of its tip, and the brush's and the bucket's blobs are outlined in the accent.
TEST(GlyphSettings, ThePencilsAccentLineIsOnePixelWide)
{
    TBitmap bmp;
    AracSimgesiCiz(bmp, arKalem);
    std::vector<std::pair<int, int>> accent;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (RgbAt(bmp, x, y) == ACCENT)
                accent.emplace_back(x, y);
    // The scan goes row by row, so the pixels arrive from top to bottom. Comparing the whole list
    // means one extra accent pixel, as a wider pen would leave, fails the test.
    const std::vector<std::pair<int, int>> diagonal { { 16, 6 }, { 17, 7 }, { 18, 8 } };
    EXPECT_EQ(accent, diagonal);
}

struct AccentBlob {
    const char* name;
    int arac;
    // Right and Bottom are exclusive, as the loops in the test read them.
    TRect box; // the ellipse's rectangle
};

void PrintTo(const AccentBlob& value, std::ostream* os) { *os << value.name; }

class GlyphBlob : public ::testing::TestWithParam<AccentBlob> { };

TEST_P(GlyphBlob, IsAccentInsideAndOnItsOutline)
{
    TBitmap bmp;
    AracSimgesiCiz(bmp, GetParam().arac);
    const TRect r = GetParam().box;
    int accent = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const std::uint32_t rgb = RgbAt(bmp, x, y);
            // An outline in ink would fail here, since only accent and background may occur inside
            // the box.
            EXPECT_TRUE(rgb == ACCENT || rgb == FUCHSIA)
                << x << "," << y << ": " << std::hex << rgb;
            accent += rgb == ACCENT;
        }
    // An ellipse covers about 78% of its box, so half is a safe floor for a filled one and too
    // much for a bare outline. The brush box is 10 x 9 = 90 pixels and needs more than 45; the
    // drop is 5 x 7 = 35 and needs more than 17.
    EXPECT_GT(accent, (r.Right - r.Left) * (r.Bottom - r.Top) / 2);
}

INSTANTIATE_TEST_SUITE_P(Glyphs, GlyphBlob,
    ::testing::Values(AccentBlob { "brush", arFirca, { 5, 11, 15, 20 } },
        AccentBlob { "fill_bucket_drop", arDolgu, { 17, 13, 22, 20 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GlyphSelection, TheFrameIsDotted)
{
    TBitmap bmp;
    AracSimgesiCiz(bmp, arSecim);
    int ink = 0, gaps = 0;
    // Walks 14 pixels of the frame's top edge, x from 5 to 18. A solid line would give no gaps and
    // a missing one no ink, so both counts must reach 4.
    for (int x = 5; x < 19; ++x) {
        const std::uint32_t rgb = RgbAt(bmp, x, 5);
        ink += rgb == INK;
        gaps += rgb == FUCHSIA;
    }
    EXPECT_GT(ink, 3);
    EXPECT_GT(gaps, 3);
    // The dotted style must not stay behind on the caller's canvas.
    EXPECT_EQ(bmp.Canvas().Pen.Style, psSolid);
}

TEST(GlyphText, TheLetterStaysRightOfItsOrigin)
{
    TBitmap bmp;
    AracSimgesiCiz(bmp, arMetin);
    EXPECT_GT(countOf(bmp, INK), 15);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (RgbAt(bmp, x, y) != FUCHSIA) {
                EXPECT_GE(x, 5) << y;
                EXPECT_GE(y, 2) << x;
            }
}

TEST(GlyphText, HasNoEdgesBlendedWithTheKeyedBackground)
{
    TBitmap bmp;
    AracSimgesiCiz(bmp, arMetin);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const std::uint32_t rgb = RgbAt(bmp, x, y);
            // Antialiased text would leave mixtures of ink and fuchsia, which do not equal the
            // transparent colour and would show as a coloured fringe on a button.
            EXPECT_TRUE(rgb == FUCHSIA || rgb == INK) << x << "," << y << ": " << std::hex << rgb;
        }
}

TEST(GlyphOutOfRange, IsAPlainBackgroundSquare)
{
    // One below the range, the first value past its end, and one far beyond.
    for (int arac : { -1, ARAC_SAYISI, 99 }) {
        TBitmap bmp;
        AracSimgesiCiz(bmp, arac);
        ASSERT_EQ(bmp.Width(), 24);
        EXPECT_EQ(countOf(bmp, FUCHSIA), 24 * 24) << arac;
        EXPECT_EQ(bmp.Canvas().Brush.Style, bsSolid);
    }
}

TEST(GlyphReuse, DrawingAgainIntoOneBitmapGivesTheFreshGlyph)
{
    TBitmap reused;
    // The selection glyph uses a dotted pen and the text glyph draws letters, so leftover settings
    // or pixels from either would make the last drawing differ from a fresh one.
    AracSimgesiCiz(reused, arSecim);
    AracSimgesiCiz(reused, arMetin);
    AracSimgesiCiz(reused, arSilgi);
    TBitmap fresh;
    AracSimgesiCiz(fresh, arSilgi);
    EXPECT_TRUE(CompareBitmaps(reused, fresh, 0, "glyph-reuse"));
}

TEST(GlyphReuse, KeepsTheCallersPixelFormat)
{
    TBitmap bmp;
    // Set before drawing, so the test shows that the glyph adapts to the bitmap's format instead
    // of replacing it.
    bmp.SetPixelFormat(pf24bit);
    AracSimgesiCiz(bmp, arKalem);
    EXPECT_EQ(bmp.PixelFormat(), pf24bit);
    EXPECT_EQ(RgbAt(bmp, 0, 23), FUCHSIA);
    EXPECT_EQ(RgbAt(bmp, 17, 7), ACCENT);
}

} // namespace
