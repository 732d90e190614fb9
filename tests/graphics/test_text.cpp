// SPDX-License-Identifier: GPL-3.0-or-later
// TextOut: antialiased text in the font colour, placed by its top-left corner, sized in points
// at 96 dpi on bitmaps, with a clear or a solid background.
#include "bitmap_compare.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// The box starts inside out so that the first inked pixel sets all four sides. With no ink it
// stays that way, so look at the counts before relying on the sides.
struct Ink {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN; // right/bottom exclusive
    int exact = 0; // pixels in the font colour
    int blended = 0; // antialiased edge pixels
};

// Measures everything that differs from the background. A pixel of any third colour counts as
// blended, so that number means antialiasing only where background and text are the only colours
// in the picture.
Ink inkOf(const TBitmap& b, std::uint32_t background, std::uint32_t ink)
{
    Ink r;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            const std::uint32_t p = RgbAt(b, x, y);
            if (p == background)
                continue;
            r.left = std::min(r.left, x);
            r.top = std::min(r.top, y);
            r.right = std::max(r.right, x + 1);
            r.bottom = std::max(r.bottom, y + 1);
            (p == ink ? r.exact : r.blended) += 1;
        }
    }
    return r;
}

// The box the text occupies: its advance by the font's line height at 96 dpi.
QRect textBox(const TFont& font, int x, int y, const QString& text)
{
    QFont f(font.Name);
    // A pixel size keeps the result free of the screen's own dpi. The division drops the fraction:
    // 15 points give 20 pixels, 16 points give 21. Only bold is carried over from the style, so
    // the box is not meant for italic text.
    f.setPixelSize(font.Size * 96 / 72);
    f.setBold(font.Style & fsBold);
    const QFontMetrics m(f);
    return QRect(x, y, m.horizontalAdvance(text), m.height());
}

TEST(TextOut, DrawsAntialiasedInkInTheFontColourInsideTheTextBox)
{
    auto b = FilledBitmap(60, 40, clWhite);
    TCanvas& c = b->Canvas();
    c.Font.Name = "Arial";
    c.Font.Size = 15;
    c.Font.Style = fsBold;
    c.Font.Color = clRed;
    c.Brush.Style = bsClear;
    c.TextOut(6, 2, "AH");
    const Ink ink = inkOf(*b, 0xFFFFFF, 0xFF0000);
    const QRect box = textBox(c.Font, 6, 2, "AH");
    EXPECT_GT(ink.exact, 10) << "solid strokes in the font colour";
    EXPECT_GT(ink.blended, 5) << "antialiased edges";
    EXPECT_GE(ink.left, box.left());
    EXPECT_GE(ink.top, box.top());
    // QRect::right() is the last column inside the box while ink.right is one past the last inked
    // one, hence the + 1; the same goes for the bottom.
    EXPECT_LE(ink.right, box.right() + 1);
    EXPECT_LE(ink.bottom, box.bottom() + 1);
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x) {
            const std::uint32_t p = RgbAt(*b, x, y);
            // White and red both have 255 in the red channel, so any mix of them has too. A darker
            // value would mean blending with some other colour.
            EXPECT_EQ(p >> 16, 0xFFu) << "between white and red only";
        }
}

// Compares two drawings with each other instead of with the given position, because a glyph's ink
// may start some way in from its corner. That distance cancels out, leaving 10 - 3 = 7 and 9 - 4 =
// 5.
TEST(TextOut, TopLeftCornerIsThePositionGiven)
{
    auto a = FilledBitmap(80, 40, clWhite), b = FilledBitmap(80, 40, clWhite);
    for (TBitmap* bmp : { a.get(), b.get() }) {
        bmp->Canvas().Font.Color = clBlack;
        bmp->Canvas().Brush.Style = bsClear;
    }
    a->Canvas().TextOut(3, 4, "Vodra");
    b->Canvas().TextOut(10, 9, "Vodra");
    const Ink ia = inkOf(*a, 0xFFFFFF, 0), ib = inkOf(*b, 0xFFFFFF, 0);
    ASSERT_GT(ia.exact + ia.blended, 0);
    EXPECT_EQ(ib.left - ia.left, 7);
    EXPECT_EQ(ib.top - ia.top, 5);
}

TEST(TextOut, ClearBrushKeepsTheBackgroundAroundTheGlyphs)
{
    auto b = FilledBitmap(60, 40, clBlue);
    TCanvas& c = b->Canvas();
    c.Font.Color = clBlack;
    c.Font.Size = 16;
    // Red is neither in the background nor in the text, so any red pixel would mean that the clear
    // brush had filled the box after all.
    c.Brush.Color = clRed;
    c.Brush.Style = bsClear;
    c.TextOut(4, 4, "o");
    const QRect box = textBox(c.Font, 4, 4, "o");
    const Ink ink = inkOf(*b, 0x0000FF, 0x000000);
    EXPECT_GT(ink.exact + ink.blended, 0);
    // The round letter leaves the corner of its box free of ink, so the corner shows whether the
    // background was kept.
    EXPECT_EQ(RgbAt(*b, box.left(), box.top()), 0x0000FFu) << "corner of the text box untouched";
    int red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            red += RgbAt(*b, x, y) == 0xFF0000u;
    EXPECT_EQ(red, 0);
}

TEST(TextOut, SolidBrushFillsTheTextBoxFirst)
{
    auto b = FilledBitmap(80, 40, clBlue);
    TCanvas& c = b->Canvas();
    c.Font.Color = clBlack;
    c.Font.Size = 12;
    // The brush's style is left as the canvas starts with it, and the test expects that to be a
    // solid fill.
    c.Brush.Color = clWhite;
    c.TextOut(5, 3, "Metin");
    const QRect box = textBox(c.Font, 5, 3, "Metin");
    EXPECT_EQ(RgbAt(*b, box.left(), box.top()), 0xFFFFFFu);
    // right() and bottom() are the last pixels inside the box, so these must be white and the
    // pixels one step further must still be blue.
    EXPECT_EQ(RgbAt(*b, box.right(), box.bottom()), 0xFFFFFFu);
    EXPECT_EQ(RgbAt(*b, box.left() - 1, box.top()), 0x0000FFu);
    EXPECT_EQ(RgbAt(*b, box.right() + 1, box.top()), 0x0000FFu);
    EXPECT_EQ(RgbAt(*b, box.left(), box.bottom() + 1), 0x0000FFu);
    // Only the exact count is of use here: the blue round the box is neither white nor black and
    // would be counted as blended.
    EXPECT_GT(inkOf(*b, 0xFFFFFF, 0x000000).exact, 0) << "text over the box";
}

TEST(TextOut, PointsAreCountedAtNinetySixDotsPerInch)
{
    // 72 points make one inch, 96 pixels: a capital H stands about 0.7 of that.
    auto b = FilledBitmap(200, 140, clWhite);
    b->Canvas().Font.Color = clBlack;
    b->Canvas().Font.Size = 72;
    b->Canvas().Brush.Style = bsClear;
    b->Canvas().TextOut(10, 5, "H");
    const Ink ink = inkOf(*b, 0xFFFFFF, 0x000000);
    // The limits work out at 57 and 76 pixels. If points were taken as pixels the letter would be
    // about 0.7 * 72 = 50 high and fail the first.
    EXPECT_GT(ink.bottom - ink.top, 96 * 6 / 10);
    EXPECT_LT(ink.bottom - ink.top, 96 * 8 / 10);
}

TEST(TextOut, BoldInksMoreThanRegular)
{
    auto regular = FilledBitmap(100, 40, clWhite), bold = FilledBitmap(100, 40, clWhite);
    for (TBitmap* b : { regular.get(), bold.get() }) {
        b->Canvas().Font.Color = clBlack;
        b->Canvas().Font.Size = 16;
        b->Canvas().Brush.Style = bsClear;
    }
    // The one setting that differs between the two bitmaps, so extra ink can only come from the
    // weight.
    bold->Canvas().Font.Style = fsBold;
    regular->Canvas().TextOut(2, 2, "Tahoma");
    bold->Canvas().TextOut(2, 2, "Tahoma");
    const Ink r = inkOf(*regular, 0xFFFFFF, 0), b = inkOf(*bold, 0xFFFFFF, 0);
    EXPECT_GT(b.exact, r.exact);
}

TEST(TextOut, TwentyFourBitBitmapsGetTheSameText)
{
    auto wide = FilledBitmap(60, 30, clWhite), narrow = FilledBitmap(60, 30, clWhite, pf24bit);
    for (TBitmap* b : { wide.get(), narrow.get() }) {
        b->Canvas().Font.Color = clGreen;
        b->Canvas().Font.Size = 16;
        b->Canvas().Font.Style = fsBold;
        b->Canvas().Brush.Style = bsClear;
        b->Canvas().TextOut(3, 3, "Ag");
    }
    // Two empty bitmaps would also compare equal, so first make sure that there is text.
    EXPECT_GT(inkOf(*narrow, 0xFFFFFF, 0x008000).exact, 0);
    EXPECT_TRUE(CompareBitmaps(*narrow, *wide, 2, "text-24bit"));
}

TEST(TextOut, OutsideTheBitmapIsCutOff)
{
    auto b = FilledBitmap(10, 10, clWhite);
    b->Canvas().Font.Color = clBlack;
    // Starts above and to the left of the bitmap, so only part of the text can show. This is the
    // call that the ink counted at the end comes from.
    b->Canvas().TextOut(-5, -8, "WWW");
    // With coordinates this close to the limits of int, adding the text's width or height to the
    // position could overflow. The calls must come back without harm and leave nothing on the
    // bitmap.
    b->Canvas().TextOut(INT_MAX / 2, INT_MIN / 2, "W");
    b->Canvas().TextOut(INT_MAX, INT_MAX, "W");
    b->Canvas().TextOut(INT_MIN, 0, "W");
    b->Canvas().TextOut(0, 0, "");
    EXPECT_GT(inkOf(*b, 0xFFFFFF, 0).exact + inkOf(*b, 0xFFFFFF, 0).blended, 0);
}

TEST(TextOut, InkedPixelsGetFullAlphaEvenOverTransparentOnes)
{
    TBitmap b;
    b.SetSize(40, 30); // zeroed: black with alpha 0
    b.Canvas().Font.Color = clRed;
    b.Canvas().Font.Size = 16;
    b.Canvas().Brush.Style = bsClear;
    b.Canvas().TextOut(2, 2, "Ag");
    int inked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Four bytes to a pixel, the three colour bytes first and alpha last. The pixel format
            // is not set, so this relies on a new bitmap having 32 bits.
            const std::uint8_t* p = b.ScanLine(y) + 4 * x;
            // On black, any colour byte above zero is ink, however faint. Blending alone could
            // leave such an edge pixel with partial alpha, so the test asks for 255 there as well
            // as in solid strokes.
            if (p[0] || p[1] || p[2]) {
                ++inked;
                EXPECT_EQ(p[3], 255) << x << "," << y;
            }
        }
    EXPECT_GT(inked, 0);
}

TEST(TextOut, PainterTargetDrawsInTheFontColour)
{
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TCanvas canvas(painter);
        canvas.Font.Color = clBlue;
        canvas.Font.Size = 16;
        canvas.Font.Style = fsBold;
        canvas.Brush.Style = bsClear;
        canvas.TextOut(2, 2, "Vodra");
    }
    int blue = 0, other = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            blue += p == 0x0000FF;
            // White is 0xFFFFFF and blue 0x0000FF, so their mixes keep 255 in the blue channel. A
            // pixel with less has been blended with something else.
            other += p != 0x0000FF && p != 0xFFFFFF && qBlue(p) != 0xFF;
        }
    EXPECT_GT(blue, 0);
    EXPECT_EQ(other, 0) << "only blends of white and blue";
}

// What TextOut returns holds every pixel it changed, whatever the font does beyond the advance
// (italic overhang, descenders, a solid box), and it is the same on a target too small to show
// any of it: a caller can learn the area first and draw afterwards.
struct AreaCase {
    const char* name;
    const char* text;
    int size;
    TFontStyles style;
    TBrushStyle brush;
};

class TextArea : public ::testing::TestWithParam<AreaCase> { };

TEST_P(TextArea, HoldsEveryChangedPixelAndDoesNotDependOnTheTarget)
{
    const AreaCase& c = GetParam();
    auto b = FilledBitmap(240, 120, clBlue);
    TBitmap before;
    before.SetPixelFormat(pf32bit);
    before.SetSize(b->Width(), b->Height());
    // Saves the picture before any text is drawn. Rows are copied one at a time, with 4 bytes to a
    // pixel, so both bitmaps must be 32-bit and equally wide.
    for (int y = 0; y < b->Height(); ++y)
        std::memcpy(before.ScanLine(y), b->ScanLine(y), std::size_t(b->Width()) * 4);
    TBitmap probe;
    probe.SetPixelFormat(pf32bit);
    // Text at (20, 15) lies wholly outside a 1 x 1 bitmap, yet the area returned must be the same
    // as on the large one.
    probe.SetSize(1, 1);
    TRect areas[2];
    TBitmap* targets[] = { b.get(), &probe };
    // Both canvases get identical settings, so the target's size is the one thing that could make
    // the areas differ.
    for (int i = 0; i < 2; ++i) {
        TCanvas& canvas = targets[i]->Canvas();
        canvas.Font.Size = c.size;
        canvas.Font.Style = c.style;
        canvas.Font.Color = clYellow;
        canvas.Brush.Color = clWhite;
        canvas.Brush.Style = c.brush;
        areas[i] = canvas.TextOut(20, 15, c.text);
    }
    EXPECT_EQ(areas[0], areas[1]);
    int changed = 0;
    // Compares whole 32-bit words, so a changed alpha counts too. The check runs one way only:
    // each changed pixel must lie in the area, but the area may be larger than the ink.
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x)
            if (WordAt(*b, x, y) != WordAt(before, x, y)) {
                ++changed;
                EXPECT_TRUE(areas[0].Contains(TPoint { x, y })) << x << ", " << y;
            }
    EXPECT_GT(changed, 0);
}

// Each text strains another side of the area: slanted letters lean out past the advance,
// descenders reach below the baseline, a solid brush changes the whole box, and an underline may
// cross the space where no glyph has ink.
const AreaCase areaCases[] = {
    { "plain", "Vodra", 16, 0, bsClear },
    { "italic_overhang", "fff", 30, fsItalic, bsClear },
    { "descenders", "gjpqy", 24, 0, bsClear },
    { "bold_solid_box", "Metin", 12, fsBold, bsSolid },
    { "underlined", "a b", 20, fsUnderline | fsItalic, bsClear },
};

INSTANTIATE_TEST_SUITE_P(Texts, TextArea, ::testing::ValuesIn(areaCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextOut, NothingDrawnReturnsAnEmptyArea)
{
    auto b = FilledBitmap(20, 20, clWhite);
    EXPECT_TRUE(b->Canvas().TextOut(2, 2, "").IsEmpty());
    // Unlike a position just off a small target, which still yields the text's area, x =
    // 1073741824 must yield an empty one.
    EXPECT_TRUE(b->Canvas().TextOut(1 << 30, 2, "far").IsEmpty());
}

} // namespace
