// SPDX-License-Identifier: GPL-3.0-or-later
// Lines and shapes of the drawing layer, pixel for pixel: end pixels, edges of boxes, pen
// widths, dotted pens, clear brushes, clipping, and the same pixels on every kind of target.
#include "bitmap_compare.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>

namespace {

// Any colour outside the four used here becomes '?', which no expected picture contains, so a
// blended or slightly wrong shade fails the comparison instead of passing as its nearest
// neighbour.
char symbol(std::uint32_t rgb)
{
    switch (rgb) {
    case 0xFFFFFF:
        return '.';
    case 0x000000:
        return '#';
    case 0xFF0000:
        return 'r';
    case 0x0000FF:
        return 'b';
    default:
        return '?';
    }
}

// Rows run top to bottom and characters left to right, so a picture written in a test reads like
// the bitmap itself, and a wrong size also shows as a mismatch.
std::vector<std::string> picture(const TBitmap& b)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string row;
        for (int x = 0; x < b.Width(); ++x)
            row += symbol(RgbAt(b, x, y));
        rows.push_back(row);
    }
    return rows;
}

::testing::AssertionResult looksLike(const TBitmap& b, const std::vector<std::string>& expected)
{
    const std::vector<std::string> actual = picture(b);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // Both pictures go into the failure message, since a pixel count or coordinate alone rarely
    // shows which shape went wrong.
    auto result = ::testing::AssertionFailure() << "picture differs\nactual:";
    for (const auto& row : actual)
        result << "\n  " << row;
    result << "\nexpected:";
    for (const auto& row : expected)
        result << "\n  " << row;
    return result;
}

struct Bounds {
    // The edges start inverted so that the first pixel found replaces all four. While count is 0
    // they keep these values, so the box means something only once count is above 0.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN; // right/bottom exclusive
    int count = 0;
};

// Box around every pixel that differs from the background colour.
Bounds changed(const TBitmap& b, std::uint32_t background = 0xFFFFFF)
{
    // The caller must pass the colour the bitmap was filled with: with the white default, a
    // blue-filled bitmap would count every untouched pixel as changed.
    Bounds r;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            if (RgbAt(b, x, y) == background)
                continue;
            r.left = std::min(r.left, x);
            r.top = std::min(r.top, y);
            // The +1 makes the edge exclusive, matching TRect: a single pixel at x = 5 gives left
            // 5 and right 6, so right - left is the width.
            r.right = std::max(r.right, x + 1);
            r.bottom = std::max(r.bottom, y + 1);
            ++r.count;
        }
    }
    return r;
}

// ---- LineTo with a 1-pixel pen ----

struct LineCase {
    // Becomes the suffix of the generated test's name, so it has to be unique within the suite.
    const char* name;
    TPoint from, to;
};

// Only the TEST_P cases run on this fixture. The plain TEST cases that share its name use
// GoogleTest's default fixture and take no parameter.
class ThinLine : public ::testing::TestWithParam<LineCase> { };

// The pixel count must equal the longer of the two distances, because the start is painted and the
// end is not. For (0, 3) to (23, 9) that is max(23, 6) = 23 pixels.
TEST_P(ThinLine, CoversEveryStepFromStartAndLeavesOutTheEnd)
{
    const LineCase& c = GetParam();
    auto b = FilledBitmap(24, 24, clWhite);
    TCanvas& canvas = b->Canvas();
    canvas.Pen.Color = clBlack;
    canvas.MoveTo(c.from.X, c.from.Y);
    canvas.LineTo(c.to.X, c.to.Y);

    // The pen moves all the way to the end point although that pixel stays unpainted. The next
    // LineTo then starts there and paints it, which is how joined lines get each corner once.
    EXPECT_EQ(canvas.PenPos(), c.to);
    const int dx = c.to.X - c.from.X, dy = c.to.Y - c.from.Y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    EXPECT_EQ(changed(*b).count, steps);
    EXPECT_EQ(RgbAt(*b, c.from.X, c.from.Y), 0x000000u) << "start pixel";
    EXPECT_EQ(RgbAt(*b, c.to.X, c.to.Y), 0xFFFFFFu) << "end pixel left out";
    // One pixel per step along the major axis, each within the line's box.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    // Stops one short of the end pixel. On exact diagonals both distances are equal and x is taken
    // as the major axis.
    for (int i = 0; i < steps; ++i) {
        // Walks from the start towards the end in either direction: for (9, 23) to (4, 0) the
        // major axis is y and runs 23, 22, ... down to 1.
        const int major
            = (xMajor ? c.from.X : c.from.Y) + (xMajor ? (dx > 0 ? i : -i) : (dy > 0 ? i : -i));
        int hits = 0;
        // Searches the whole column or row across the line. Exactly one hit rules out both holes
        // and doubled pixels, which the total count alone could let cancel out.
        for (int k = 0; k < 24; ++k) {
            const int x = xMajor ? major : k, y = xMajor ? k : major;
            hits += RgbAt(*b, x, y) == 0x000000u;
        }
        EXPECT_EQ(hits, 1) << "step " << i;
    }
}

// Each direction comes with its reverse where rounding could differ. All coordinates must stay
// within 0 to 23, because the test reads both end pixels and expects every step to be visible.
INSTANTIATE_TEST_SUITE_P(Lines, ThinLine,
    ::testing::Values(LineCase { "horizontal_right", { 2, 5 }, { 12, 5 } },
        LineCase { "horizontal_left", { 12, 5 }, { 2, 5 } },
        LineCase { "vertical_down", { 7, 1 }, { 7, 20 } },
        LineCase { "vertical_up", { 7, 20 }, { 7, 1 } },
        LineCase { "diagonal_down_right", { 1, 1 }, { 15, 15 } },
        LineCase { "diagonal_up_left", { 15, 15 }, { 1, 1 } },
        LineCase { "diagonal_up_right", { 2, 20 }, { 20, 2 } },
        LineCase { "shallow", { 0, 3 }, { 23, 9 } },
        LineCase { "shallow_reversed", { 23, 9 }, { 0, 3 } },
        LineCase { "steep", { 4, 0 }, { 9, 23 } },
        LineCase { "steep_reversed", { 9, 23 }, { 4, 0 } },
        LineCase { "one_step", { 3, 3 }, { 4, 3 } }),
    [](const auto& info) { return std::string(info.param.name); });

// The exact heights 2x/5 for x = 0 to 4 are 0, 0.4, 0.8, 1.2 and 1.6, which round to rows 0, 0, 1,
// 1 and 2. Column 5 is the end pixel and stays white.
TEST(ThinLine, IsTheRoundedBresenhamLine)
{
    auto b = FilledBitmap(6, 3, clWhite);
    b->Canvas().Pen.Color = clBlack;
    b->Canvas().MoveTo(0, 0);
    b->Canvas().LineTo(5, 2);
    EXPECT_TRUE(looksLike(*b, { "##....", "..##..", "....#." }));
}

// With zero steps there is no pixel to paint, so a thin pen leaves nothing where a wide one leaves
// a dot.
TEST(ThinLine, ZeroLengthDrawsNothingAndAPolylineJoinsUp)
{
    auto b = FilledBitmap(8, 8, clWhite);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.MoveTo(3, 3);
    c.LineTo(3, 3);
    EXPECT_EQ(changed(*b).count, 0);
    // Three lines of four pixels each: every corner is painted by the line that starts there, and
    // only the last end, (1, 5), stays white.
    c.MoveTo(1, 1);
    c.LineTo(5, 1);
    c.LineTo(5, 5);
    c.LineTo(1, 5);
    EXPECT_TRUE(looksLike(*b,
        { "........", ".#####..", ".....#..", ".....#..", ".....#..", "..####..", "........",
            "........" }));
}

// The pattern starts with a dot on the first pixel and alternates, so even columns turn black. The
// blue between them shows that gaps are skipped, not filled with a background colour.
TEST(ThinLine, DottedPenLeavesGapsWithTheOldPixels)
{
    auto b = FilledBitmap(12, 3, clBlue);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Pen.Style = psDot;
    c.MoveTo(0, 1);
    c.LineTo(11, 1);
    EXPECT_TRUE(looksLike(*b, { "bbbbbbbbbbbb", "#b#b#b#b#b#b", "bbbbbbbbbbbb" }));
}

// ---- wide pens ----

class WideDot : public ::testing::TestWithParam<int> { };

// The dot spans w pixels starting at 20 - w / 2 in integer division. Width 5 covers 18 to 22,
// centred on the point; width 4 covers 18 to 21, with the extra pixel on the left and top.
TEST_P(WideDot, ZeroLengthLineLeavesARoundDotOfThePenWidth)
{
    const int w = GetParam();
    auto b = FilledBitmap(40, 40, clWhite);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Pen.Width = w;
    c.MoveTo(20, 20);
    c.LineTo(20, 20);
    const Bounds r = changed(*b);
    EXPECT_EQ(r.right - r.left, w) << "diameter across";
    EXPECT_EQ(r.bottom - r.top, w) << "diameter down";
    EXPECT_EQ(r.left, 20 - w / 2);
    EXPECT_EQ(r.top, 20 - w / 2);
    EXPECT_EQ(RgbAt(*b, 20, 20), 0x000000u);
    // Widths 2 and 3 are exempt because they are too small to lose their corners: a 3-wide dot is
    // a full 3 x 3 square, as the full-alpha test further down also expects.
    if (w >= 4) {
        EXPECT_EQ(RgbAt(*b, r.left, r.top), 0xFFFFFFu) << "corner cut: round, not square";
        EXPECT_EQ(RgbAt(*b, r.right - 1, r.bottom - 1), 0xFFFFFFu);
        EXPECT_LT(r.count, w * w);
    }
    // Symmetric under a half turn about the dot's centre.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            EXPECT_EQ(
                RgbAt(*b, x, y), RgbAt(*b, r.left + r.right - 1 - x, r.top + r.bottom - 1 - y));
}

// Even and odd widths place their centre differently, so both are covered. The widest, 36, spans 2
// to 37 and still fits the 40-pixel bitmap with background left around it.
INSTANTIATE_TEST_SUITE_P(Widths, WideDot, ::testing::Values(2, 3, 4, 5, 8, 9, 12, 17, 36),
    [](const auto& info) { return "width_" + std::to_string(info.param); });

// The shape fits a radius of 2.5 around (3, 3): offset (2, 1) is about 2.24 away and painted,
// while offset (2, 2) is about 2.83 away and left out.
TEST(WideLine, FiveWideDotIsADisc)
{
    auto b = FilledBitmap(7, 7, clWhite);
    b->Canvas().Pen.Color = clBlack;
    b->Canvas().Pen.Width = 5;
    b->Canvas().MoveTo(3, 3);
    b->Canvas().LineTo(3, 3);
    EXPECT_TRUE(looksLike(
        *b, { ".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......." }));
}

TEST(WideLine, HasRoundEndsAndAStraightBody)
{
    auto b = FilledBitmap(40, 24, clWhite);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Pen.Width = 7;
    c.MoveTo(8, 10);
    c.LineTo(30, 10);
    const Bounds r = changed(*b);
    // Half of 7 rounds down to 3, so the caps reach from 8 - 3 = 5 to 30 + 3 = 33, and the
    // exclusive right edge is 34. Unlike a thin line, the end point itself is covered.
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right, 34); // the round cap covers the end region
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.bottom, 14);
    for (int y = 7; y < 14; ++y)
        EXPECT_EQ(RgbAt(*b, 19, y), 0x000000u) << "body row " << y;
    EXPECT_EQ(RgbAt(*b, 5, 10), 0x000000u);
    EXPECT_EQ(RgbAt(*b, 5, 7), 0xFFFFFFu) << "start cap is round";
    EXPECT_EQ(RgbAt(*b, 33, 13), 0xFFFFFFu) << "end cap is round";
    EXPECT_EQ(RgbAt(*b, 8, 7), 0x000000u) << "full width at the start point";
}

// Checks each pixel of the bitmap against the exact distance to the segment, so missing pixels and
// stray ones both fail.
TEST(WideLine, DiagonalStaysWithinHalfTheWidthOfTheSegment)
{
    auto b = FilledBitmap(40, 40, clWhite);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Pen.Width = 9;
    c.MoveTo(8, 30);
    c.LineTo(30, 8);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Distance of the pixel centre from the segment (8.5,30.5)-(30.5,8.5).
            const double px = x + 0.5 - 8.5, py = y + 0.5 - 30.5;
            // Projects the pixel onto the direction (22, -22) as a fraction of the segment's
            // length. Clamping to 0..1 measures pixels beyond an end from that end point, which is
            // what makes the expected caps round.
            const double t = std::clamp((px * 22 - py * 22) / (2.0 * 22 * 22), 0.0, 1.0);
            // Pixel (4, 30) lies 4 to the left of the start, so t clamps to 0, d is 4 and it must
            // be black; pixel (3, 30) is 5 away and must stay white.
            const double d = std::hypot(px - 22 * t, py + 22 * t);
            // A distance this close to half the width would leave the expected colour to
            // floating-point rounding, so such a pixel is not judged.
            if (std::abs(d - 4.5) < 1e-6)
                continue;
            EXPECT_EQ(RgbAt(*b, x, y), d < 4.5 ? 0x000000u : 0xFFFFFFu) << x << "," << y;
        }
    }
}

// ---- boxes: Rectangle, Ellipse, RoundRect, FillRect ----

enum class Kind { rectangle, ellipse, roundRect, fillRect };

// In every box Right and Bottom lie one past the last pixel touched, so Width() times Height() is
// the number of pixels in it.
struct BoxCase {
    const char* name;
    Kind kind;
    TRect box;
    int penWidth;
};

// Uses whatever pen and brush the canvas already has, so callers set those first. Rounded
// rectangles get a fixed 8 x 8 corner ellipse.
void drawBox(TCanvas& c, Kind kind, const TRect& r)
{
    switch (kind) {
    case Kind::rectangle:
        c.Rectangle(r);
        break;
    case Kind::ellipse:
        c.Ellipse(r);
        break;
    case Kind::roundRect:
        c.RoundRect(r.Left, r.Top, r.Right, r.Bottom, 8, 8);
        break;
    case Kind::fillRect:
        c.FillRect(r);
        break;
    }
}

class BoxEdges : public ::testing::TestWithParam<BoxCase> { };

// The expected box does not depend on the pen width, since outlines grow inward. The 14 x 8
// rectangle covers 112 pixels with a 1-pixel pen and a 3-pixel pen alike.
TEST_P(BoxEdges, TouchesLeftToRightMinusOneAndTopToBottomMinusOneOnly)
{
    const BoxCase& c = GetParam();
    auto b = FilledBitmap(40, 30, clWhite);
    TCanvas& canvas = b->Canvas();
    canvas.Pen.Color = clBlack;
    canvas.Pen.Width = c.penWidth;
    canvas.Brush.Color = clRed;
    drawBox(canvas, c.kind, c.box);
    const Bounds r = changed(*b);
    EXPECT_EQ(r.left, c.box.Left);
    EXPECT_EQ(r.top, c.box.Top);
    EXPECT_EQ(r.right, c.box.Right);
    EXPECT_EQ(r.bottom, c.box.Bottom);
    // Only shapes with square corners fill their box completely; ellipses and rounded rectangles
    // are held to the four edges alone.
    if (c.kind == Kind::rectangle || c.kind == Kind::fillRect) {
        EXPECT_EQ(r.count, c.box.Width() * c.box.Height()) << "a rectangle covers its whole box";
        EXPECT_NE(RgbAt(*b, c.box.Right - 1, c.box.Bottom - 1), 0xFFFFFFu);
        // Reads the column just past the box, and the next check the row just below, so a
        // rectangle or filled box in the list must end by x = 39 and y = 29 to stay inside the 40
        // x 30 bitmap.
        EXPECT_EQ(RgbAt(*b, c.box.Right, c.box.Bottom - 1), 0xFFFFFFu);
        EXPECT_EQ(RgbAt(*b, c.box.Right - 1, c.box.Bottom), 0xFFFFFFu);
    }
}

// Includes boxes too small for their shape, such as one pixel, two rows, or 5 x 3 pixels under an
// 8 x 8 corner ellipse. Each must still touch all four edges of its box.
INSTANTIATE_TEST_SUITE_P(Boxes, BoxEdges,
    ::testing::Values(BoxCase { "rectangle", Kind::rectangle, { 3, 4, 17, 12 }, 1 },
        BoxCase { "rectangle_wide_pen", Kind::rectangle, { 3, 4, 17, 12 }, 3 },
        BoxCase { "rectangle_one_pixel", Kind::rectangle, { 5, 5, 6, 6 }, 1 },
        BoxCase { "rectangle_one_row", Kind::rectangle, { 2, 9, 30, 10 }, 1 },
        BoxCase { "ellipse_even", Kind::ellipse, { 2, 2, 22, 16 }, 1 },
        BoxCase { "ellipse_odd", Kind::ellipse, { 3, 1, 20, 20 }, 1 },
        BoxCase { "ellipse_wide_pen", Kind::ellipse, { 3, 1, 20, 20 }, 4 },
        BoxCase { "ellipse_flat", Kind::ellipse, { 1, 10, 39, 12 }, 1 },
        BoxCase { "ellipse_thin", Kind::ellipse, { 10, 0, 13, 30 }, 1 },
        BoxCase { "ellipse_two_by_two", Kind::ellipse, { 7, 7, 9, 9 }, 1 },
        BoxCase { "ellipse_one_pixel", Kind::ellipse, { 7, 7, 8, 8 }, 1 },
        BoxCase { "round_rect", Kind::roundRect, { 2, 3, 30, 25 }, 1 },
        BoxCase { "round_rect_wide_pen", Kind::roundRect, { 2, 3, 30, 25 }, 5 },
        BoxCase { "round_rect_smaller_than_corner", Kind::roundRect, { 4, 4, 9, 7 }, 1 },
        BoxCase { "fill_rect", Kind::fillRect, { 0, 0, 13, 7 }, 1 },
        BoxCase { "fill_rect_to_the_far_corner", Kind::fillRect, { 20, 20, 39, 29 }, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

// The box covers columns 1 to 8 and rows 1 to 6. A 2-pixel pen takes two pixels from each side,
// which leaves the red inside at columns 3 to 6 and rows 3 and 4.
TEST(Rectangle, OutlineIsDrawnInwardAndTheInsideIsBrushed)
{
    auto b = FilledBitmap(10, 8, clWhite);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Pen.Width = 2;
    c.Brush.Color = clRed;
    c.Rectangle(1, 1, 9, 7);
    EXPECT_TRUE(looksLike(*b,
        { "..........", ".########.", ".########.", ".##rrrr##.", ".##rrrr##.", ".########.",
            ".########.", ".........." }));
}

// The corners are put in order before the exclusive edges apply, so the larger coordinates are the
// ones left out: both calls cover columns 2 to 9 and rows 3 to 8.
TEST(Rectangle, ReversedCornersDrawTheSameBox)
{
    auto a = FilledBitmap(12, 12, clWhite), b = FilledBitmap(12, 12, clWhite);
    a->Canvas().Pen.Color = b->Canvas().Pen.Color = clBlack;
    a->Canvas().Brush.Color = b->Canvas().Brush.Color = clRed;
    a->Canvas().Rectangle(2, 3, 10, 9);
    b->Canvas().Rectangle(10, 9, 2, 3);
    EXPECT_TRUE(CompareBitmaps(*b, *a));
}

// A 10-pixel box has its centre between pixels 4 and 5, so every row and column must read the same
// in both directions.
TEST(Ellipse, SmallCircleIsRoundAndSymmetric)
{
    auto b = FilledBitmap(10, 10, clWhite);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Brush.Color = clRed;
    c.Ellipse(0, 0, 10, 10);
    EXPECT_TRUE(looksLike(*b,
        { "...####...", ".##rrrr##.", ".#rrrrrr#.", "#rrrrrrrr#", "#rrrrrrrr#", "#rrrrrrrr#",
            "#rrrrrrrr#", ".#rrrrrr#.", ".##rrrr##.", "...####..." }));
}

// The last two arguments are the full size of the corner ellipse, so 6 means a radius of 3. Pixel
// (0, 0) has its centre about 3.5 from the corner's centre and is cut; (1, 0) is about 2.9 away
// and stays.
TEST(RoundRect, CornersFollowTheCornerEllipse)
{
    auto b = FilledBitmap(12, 8, clWhite);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Brush.Color = clRed;
    c.RoundRect(0, 0, 12, 8, 6, 6);
    EXPECT_TRUE(looksLike(*b,
        { ".##########.", "##rrrrrrrr##", "#rrrrrrrrrr#", "#rrrrrrrrrr#", "#rrrrrrrrrr#",
            "#rrrrrrrrrr#", "##rrrrrrrr##", ".##########." }));
}

std::string kindName(Kind kind)
{
    switch (kind) {
    case Kind::rectangle:
        return "rectangle";
    case Kind::ellipse:
        return "ellipse";
    case Kind::roundRect:
        return "round_rect";
    case Kind::fillRect:
        return "fill_rect";
    }
    // Reached only with a value outside the enumeration; it gives every path a return value.
    return "";
}

class ClearBrush : public ::testing::TestWithParam<Kind> { };

TEST_P(ClearBrush, LeavesTheInsideUntouched)
{
    auto b = FilledBitmap(30, 24, clBlue);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Pen.Width = 2;
    c.Brush.Color = clRed;
    // The brush keeps its red colour, so any fill that ignored the clear style would show up as
    // red on blue.
    c.Brush.Style = bsClear;
    drawBox(c, GetParam(), TRect { 2, 2, 28, 22 });
    // The sampled block lies far enough in to miss the 2-pixel outline even where the ellipse and
    // the rounded corners curve inward. ASSERT stops at the first wrong pixel instead of reporting
    // up to 96 of them.
    for (int y = 8; y < 16; ++y)
        for (int x = 9; x < 21; ++x)
            ASSERT_EQ(RgbAt(*b, x, y), 0x0000FFu) << x << "," << y;
    // Column 15 is near the middle of the box, where all three shapes touch their top and bottom
    // edges. The bottom row is 21 because 22 is exclusive.
    EXPECT_EQ(RgbAt(*b, 15, 2), 0x000000u) << "outline still drawn";
    EXPECT_EQ(RgbAt(*b, 15, 21), 0x000000u);
}

// The filled box is not in this list: it has no outline to check, so it gets its own test below.
INSTANTIATE_TEST_SUITE_P(Shapes, ClearBrush,
    ::testing::Values(Kind::rectangle, Kind::ellipse, Kind::roundRect),
    [](const auto& info) { return kindName(info.param); });

TEST(ClearBrush, FillRectPaintsNothing)
{
    auto b = FilledBitmap(4, 4, clBlue);
    b->Canvas().Brush.Style = bsClear;
    b->Canvas().FillRect(TRect { 0, 0, 4, 4 });
    EXPECT_EQ(changed(*b, 0x0000FF).count, 0);
}

// The dots run clockwise from the top left corner. The 10 x 7 outline has 2 * (9 + 6) = 30 pixels,
// an even number, so the pattern closes without two equal neighbours at the start.
TEST(DottedPen, MarqueeIsBlackDotsOverTheWhiteOutline)
{
    auto b = FilledBitmap(12, 9, clBlue);
    TCanvas& c = b->Canvas();
    c.Brush.Style = bsClear;
    c.Pen.Color = clWhite;
    c.Rectangle(1, 1, 11, 8);
    // The second pass goes over the same pixels as the first, so the white between the dots is
    // what the solid outline left there.
    c.Pen.Color = clBlack;
    c.Pen.Style = psDot;
    c.Rectangle(1, 1, 11, 8);
    EXPECT_TRUE(looksLike(*b,
        { "bbbbbbbbbbbb", "b#.#.#.#.#.b", "b.bbbbbbbb#b", "b#bbbbbbbb.b", "b.bbbbbbbb#b",
            "b#bbbbbbbb.b", "b.bbbbbbbb#b", "b#.#.#.#.#.b", "bbbbbbbbbbbb" }));
}

TEST(DottedPen, RoundShapesGetGapsThatKeepTheOldPixels)
{
    for (Kind kind : { Kind::ellipse, Kind::roundRect }) {
        // The solid drawing serves as a mask of where the outline runs, so the test needs no
        // picture of the curve.
        auto solid = FilledBitmap(40, 30, clBlue), dotted = FilledBitmap(40, 30, clBlue);
        for (TBitmap* b : { solid.get(), dotted.get() }) {
            b->Canvas().Pen.Color = clBlack;
            b->Canvas().Brush.Style = bsClear;
        }
        dotted->Canvas().Pen.Style = psDot;
        drawBox(solid->Canvas(), kind, TRect { 1, 1, 39, 29 });
        drawBox(dotted->Canvas(), kind, TRect { 1, 1, 39, 29 });
        int dots = 0, gaps = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                if (RgbAt(*solid, x, y) != 0x000000u) {
                    EXPECT_EQ(RgbAt(*dotted, x, y), 0x0000FFu) << "dot off the outline";
                    continue;
                }
                (RgbAt(*dotted, x, y) == 0x000000u ? dots : gaps) += 1;
            }
        }
        // Requiring plenty of both shows that the pen really alternates. The exact numbers are
        // left open because only the position of the dots is pinned here, not their rhythm along a
        // curve.
        EXPECT_GT(dots, 20);
        EXPECT_GT(gaps, 20);
    }
}

// ---- Polygon ----

TEST(Polygon, FillsTheInsideAndOutlinesEveryEdge)
{
    auto b = FilledBitmap(9, 7, clWhite);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Brush.Color = clRed;
    // The last corner joins back to the first without being repeated. Unlike the edges of a
    // Rectangle call, corner coordinates are inclusive: column 7 and row 5 are painted.
    const TPoint square[] = { { 1, 1 }, { 7, 1 }, { 7, 5 }, { 1, 5 } };
    c.Polygon(square);
    EXPECT_TRUE(looksLike(*b,
        { ".........", ".#######.", ".#rrrrr#.", ".#rrrrr#.", ".#rrrrr#.", ".#######.",
            "........." }));
}

// The corners are listed in the order that makes the edges cross, leaving a five-sided centre that
// the outline goes round twice. Twice is even, so that part counts as outside.
TEST(Polygon, SelfCrossingStarUsesTheEvenOddRule)
{
    auto b = FilledBitmap(41, 41, clWhite);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Brush.Color = clRed;
    const TPoint star[] = { { 20, 0 }, { 32, 38 }, { 0, 14 }, { 40, 14 }, { 8, 38 } };
    c.Polygon(star);
    EXPECT_EQ(RgbAt(*b, 20, 22), 0xFFFFFFu) << "the centre is covered twice: left out";
    EXPECT_EQ(RgbAt(*b, 20, 6), 0xFF0000u) << "a point of the star is filled";
    EXPECT_EQ(RgbAt(*b, 5, 15), 0xFF0000u);
}

// The inside keeps its blue, while the sharp corners are painted because each one is where the
// next edge starts.
TEST(Polygon, ClearBrushOutlinesOnly)
{
    auto b = FilledBitmap(9, 7, clBlue);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Brush.Style = bsClear;
    const TPoint triangle[] = { { 1, 1 }, { 7, 1 }, { 1, 5 } };
    c.Polygon(triangle);
    EXPECT_EQ(RgbAt(*b, 2, 2), 0x0000FFu);
    EXPECT_EQ(RgbAt(*b, 1, 5), 0x000000u);
    EXPECT_EQ(RgbAt(*b, 7, 1), 0x000000u);
}

// ---- FillTriangle ----

TEST(Triangle, TakesEveryPixelWhoseCentreIsInsideOrOnAnEdge)
{
    // Corners on the centres of (1, 1), (7, 1) and (1, 5): the long edge passes through the
    // centre of (4, 3) and between centres elsewhere.
    const std::vector<std::string> expected { ".........", ".rrrrrrr.", ".rrrrr...", ".rrrr....",
        ".rr......", ".r.......", "........." };
    // On row 2 the long edge is at x = 6.0, so the centres 1.5 to 5.5 give five pixels. On row 3
    // it is at 4.5, exactly on a centre, and that pixel counts as inside.
    const TPointF corners[] = { { 1.5, 1.5 }, { 7.5, 1.5 }, { 1.5, 5.5 } };
    // Either way round, from any corner.
    for (int first = 0; first < 3; ++first) {
        for (bool reversed : { false, true }) {
            auto b = FilledBitmap(9, 7, clWhite);
            TCanvas& c = b->Canvas();
            c.Brush.Color = clRed;
            // Stepping by 2 modulo 3 walks the corners backwards: from corner 1 the order is 1, 0,
            // 2. With three starting corners this covers all six orders, none of which may change
            // a pixel.
            const int step = reversed ? 2 : 1;
            c.FillTriangle(
                corners[first], corners[(first + step) % 3], corners[(first + 2 * step) % 3]);
            EXPECT_TRUE(looksLike(*b, expected)) << first << (reversed ? " reversed" : "");
        }
    }
}

TEST(Triangle, AThinSliverKeepsOnlyTheCentresItCovers)
{
    // The centres of row 2 lie on y = 2.5, the middle of the sliver, so columns 1 to 10 are
    // painted. The neighbouring rows have centres at 1.5 and 3.5, outside its reach.
    auto b = FilledBitmap(12, 5, clWhite);
    TCanvas& c = b->Canvas();
    c.Brush.Color = clRed;
    // Along row 2 from the centre of (1, 2) to x = 10.5, at most 0.3 pixel high.
    c.FillTriangle({ 1.5, 2.5 }, { 10.5, 2.2 }, { 10.5, 2.8 });
    EXPECT_TRUE(looksLike(
        *b, { "............", "............", ".rrrrrrrrrr.", "............", "............" }));
}

TEST(Triangle, CornersOnOneLineOrAClearBrushPaintNothing)
{
    auto b = FilledBitmap(8, 8, clWhite);
    TCanvas& c = b->Canvas();
    c.Brush.Color = clRed;
    // All three corners lie on the line y = x, which passes through pixel centres. A triangle
    // without area still paints nothing, although centres on an edge count for a real triangle.
    c.FillTriangle({ 0.5, 0.5 }, { 3.5, 3.5 }, { 7.5, 7.5 });
    c.Brush.Style = bsClear;
    c.FillTriangle({ 0.5, 0.5 }, { 7.5, 0.5 }, { 0.5, 7.5 });
    EXPECT_EQ(changed(*b).count, 0);
}

// ---- clipping ----

TEST(Clipping, NegativeAndHugeCoordinatesStayInsideTheBitmap)
{
    // These calls carry no pixel checks of their own. They must finish without touching memory
    // outside the bitmap and without undefined arithmetic, which takes a sanitizer build to show.
    const std::function<void(TCanvas&)> steps[] = {
        [](TCanvas& c) {
            c.MoveTo(-100, -100);
            c.LineTo(100, 100);
        },
        [](TCanvas& c) {
            // The difference between the ends is 2^32 - 1, which does not fit an int, so even
            // computing the length needs a wider type.
            c.MoveTo(INT_MIN, INT_MIN);
            c.LineTo(INT_MAX, INT_MAX);
        },
        [](TCanvas& c) {
            c.MoveTo(INT_MAX, 3);
            c.LineTo(INT_MIN, 4);
        },
        [](TCanvas& c) {
            c.Pen.Width = 9;
            c.MoveTo(INT_MIN, INT_MIN);
            c.LineTo(INT_MAX, INT_MAX);
        },
        [](TCanvas& c) {
            // A 5-wide dot at x = -3 covers columns -5 to -1, so it ends just short of the bitmap.
            c.Pen.Width = 5;
            c.MoveTo(-3, 5);
            c.LineTo(-3, 5);
        },
        [](TCanvas& c) {
            c.Pen.Width = INT_MAX;
            c.MoveTo(5, 5);
            c.LineTo(6, 6);
        },
        [](TCanvas& c) { c.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX); },
        [](TCanvas& c) { c.Ellipse(INT_MIN, INT_MIN, INT_MAX, INT_MAX); },
        [](TCanvas& c) { c.RoundRect(-50, -50, 60, 60, INT_MAX, INT_MIN); },
        [](TCanvas& c) {
            // The width of this box does not fit an int either, so it has to be cut to the bitmap
            // before any size is computed.
            c.FillRect(TRect { INT_MIN, INT_MIN, INT_MAX, INT_MAX });
        },
        [](TCanvas& c) {
            // One pixel left of the bitmap, one just past its last column, 9, and one far below
            // it.
            c.SetPixel(-1, 0, clBlack);
            c.SetPixel(10, 0, clBlack);
            c.SetPixel(0, INT_MAX, clBlack);
        },
        [](TCanvas& c) {
            const TPoint p[] = { { INT_MIN, 0 }, { INT_MAX, 0 }, { 0, INT_MAX } };
            c.Polygon(p);
        },
        [](TCanvas& c) {
            // Converting a double outside the range of int, or an infinity, is undefined in C++,
            // so the corners must be limited before they become pixel indexes.
            c.FillTriangle({ -1e300, -1e300 }, { 1e300, 0 }, { 0, HUGE_VAL });
        },
        [](TCanvas& c) {
            // Every ordered comparison with NaN is false, so a check of the form "reject if too
            // small or too large" lets it through.
            c.FillTriangle({ NAN, 0 }, { 5, 5 }, { 0, 9 });
        },
    };
    // The two formats store pixels in four and three bytes, so offsets within a row are computed
    // differently.
    for (TPixelFormat format : { pf32bit, pf24bit }) {
        for (const auto& step : steps) {
            // A fresh bitmap for each step keeps the pen width one step sets from reaching the
            // next.
            auto b = FilledBitmap(10, 10, clBlue, format);
            b->Canvas().Pen.Color = clBlack;
            b->Canvas().Brush.Color = clRed;
            step(b->Canvas()); // ASan and UBSan watch the writes and the arithmetic
        }
    }
    // Of the 200 pixels of this line exactly the ten with x = y from 0 to 9 fall on the bitmap.
    // Cutting it at the edge must not shift it off the diagonal.
    auto b = FilledBitmap(10, 10, clBlue);
    b->Canvas().Pen.Color = clBlack;
    b->Canvas().MoveTo(-100, -100);
    b->Canvas().LineTo(100, 100);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(RgbAt(*b, k, k), 0x000000u);
    EXPECT_EQ(changed(*b, 0x0000FF).count, 10);
}

TEST(Clipping, LinesPassingBesideTheBitmapLeaveNothing)
{
    auto b = FilledBitmap(10, 10, clBlue);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    // The last line has x + y = 19 and passes just beyond the corner pixel (9, 9). Its bounding
    // box covers the whole bitmap, so comparing boxes is not enough to drop it.
    for (const auto& [from, to] : std::vector<std::pair<TPoint, TPoint>> {
             { { 0, -10 }, { 20, -5 } }, { { 0, 12 }, { 9, 30 } }, { { -5, 0 }, { -1, 9 } },
             { { 30, 3 }, { 10, 4 } }, { { 20, -1 }, { -1, 20 } } }) {
        c.MoveTo(from.X, from.Y);
        c.LineTo(to.X, to.Y);
    }
    EXPECT_EQ(changed(*b, 0x0000FF).count, 0);
}

// Draws scenes on a 64 x 64 bitmap and again through a 20 x 20 bitmap whose origin sits at
// (offset, offset) of the big one: the clip must not move a single pixel.
TEST(Clipping, CuttingAtTheEdgeMovesNoPixel)
{
    // The fixed seed produces the same 300 scenes on every run, so the round number in a failure
    // is enough to find the scene again.
    std::uint32_t seed = 12345;
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the lowest eight
        // are dropped before taking the remainder.
        return int((seed >> 8) % std::uint32_t(range));
    };
    // The small bitmap shows columns and rows 22 to 41 of the big one, leaving 22 pixels on every
    // side for shapes to start or end outside it.
    const int offset = 22;
    for (int round = 0; round < 300; ++round) {
        const TPoint a { next(64), next(64) }, z { next(64), next(64) };
        // Kinds 0 to 4 are a thin line, a wide line, an ellipse, a polygon and a dotted line, 60
        // rounds each. The width is drawn even when kind 0 ignores it, so each round uses up the
        // same count of random numbers.
        const int kind = round % 5, width = 1 + next(12);
        auto draw = [&](TCanvas& c, int shift) {
            c.Pen.Color = clBlack;
            c.Brush.Color = clRed;
            c.Pen.Width = kind == 0 ? 1 : width;
            c.Pen.Style = kind == 4 ? psDot : psSolid;
            // The shift is applied to the coordinates, so the small canvas receives points from
            // -22 to 41 and has to do the clipping itself.
            const int ax = a.X - shift, ay = a.Y - shift, zx = z.X - shift, zy = z.Y - shift;
            if (kind <= 1 || kind == 4) {
                c.MoveTo(ax, ay);
                c.LineTo(zx, zy);
            } else if (kind == 2) {
                c.Ellipse(ax, ay, zx, zy);
            } else {
                // The division works on zx - ax, from which the shift cancels out, so rounding
                // gives the same corner on both bitmaps.
                const TPoint p[] = { { ax, ay }, { zx, ay }, { ax + (zx - ax) / 3, zy } };
                c.Polygon(p);
            }
        };
        auto big = FilledBitmap(64, 64, clWhite), small = FilledBitmap(20, 20, clWhite);
        draw(big->Canvas(), 0);
        draw(small->Canvas(), offset);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(RgbAt(*small, x, y), RgbAt(*big, x + offset, y + offset))
                    << "round " << round << " kind " << kind << " at " << x << "," << y;
    }
}

TEST(ThinLine, EveryPixelIsWithinHalfAPixelOfTheTrueLine)
{
    // Covers all 361 end points within 9 pixels of the centre, which includes every direction and
    // the zero-length line. Coordinates stay within 1 to 19.
    for (int dx = -9; dx <= 9; ++dx) {
        for (int dy = -9; dy <= 9; ++dy) {
            auto b = FilledBitmap(21, 21, clWhite);
            b->Canvas().Pen.Color = clBlack;
            b->Canvas().MoveTo(10, 10);
            b->Canvas().LineTo(10 + dx, 10 + dy);
            // n is 0 for the zero-length line. The division by it below is reached only for black
            // pixels, and that line should have none.
            const int n = std::max(std::abs(dx), std::abs(dy));
            int count = 0;
            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < 21; ++x) {
                    if (RgbAt(*b, x, y) != 0)
                        continue;
                    ++count;
                    const bool xMajor = std::abs(dx) >= std::abs(dy);
                    const double i = std::abs(xMajor ? x - 10 : y - 10);
                    // The offset across the line after i steps along it. For (5, 2) at step 3 it
                    // is 2 * 3 / 5 = 1.2, so a pixel at offset 1 is 0.2 away and passes.
                    const double ideal = (xMajor ? dy : dx) * i / n;
                    EXPECT_LE(std::abs((xMajor ? y - 10 : x - 10) - ideal), 0.5) << dx << "," << dy;
                }
            // The distance check alone would accept a line with pixels missing, so the number of
            // pixels is checked as well.
            EXPECT_EQ(count, n);
        }
    }
}

// The box covers -4 to 3, so only its right and bottom sides are visible. The red along the top
// and left edges shows that clipping does not draw a new outline where it cuts the shape.
TEST(Clipping, ShapesCutAtTheEdgeKeepTheirGeometry)
{
    auto b = FilledBitmap(6, 6, clBlue);
    TCanvas& c = b->Canvas();
    c.Pen.Color = clBlack;
    c.Brush.Color = clRed;
    c.Rectangle(-4, -4, 4, 4);
    EXPECT_TRUE(looksLike(*b, { "rrr#bb", "rrr#bb", "rrr#bb", "####bb", "bbbbbb", "bbbbbb" }));
}

TEST(Pixels, SetPixelWritesOnePixelWithFullAlpha)
{
    auto b = FilledBitmap(3, 3, clWhite);
    auto* row = reinterpret_cast<std::uint32_t*>(b->ScanLine(1));
    // The colour stays white while alpha is cleared, so the full alpha seen afterwards can only
    // come from SetPixel.
    row[1] = 0x00FFFFFF; // alpha 0 before
    b->Canvas().SetPixel(1, 1, RGBColor(0x12, 0x34, 0x56));
    EXPECT_EQ(row[1], 0xFF123456u);
    EXPECT_EQ(changed(*b).count, 1);
    EXPECT_EQ(b->Canvas().GetPixel(1, 1), RGBColor(0x12, 0x34, 0x56));
    // Column 3 is the first one past the 3-pixel row. Reading outside the bitmap answers clNone on
    // either side.
    EXPECT_EQ(b->Canvas().GetPixel(3, 1), clNone);
    EXPECT_EQ(b->Canvas().GetPixel(-1, 1), clNone);
}

// Checks the alpha byte alone, because black pixels on a zeroed bitmap would look the same as
// untouched ones by colour.
TEST(Pixels, DrawingWritesFullAlphaOnThirtyTwoBitBitmaps)
{
    TBitmap b;
    b.SetSize(8, 8); // zeroed: alpha 0
    TCanvas& c = b.Canvas();
    c.Pen.Width = 3;
    c.MoveTo(4, 4);
    c.LineTo(4, 4);
    // The box is smaller than the 3-pixel pen, so the outline fills all of it and must still not
    // spill past column 1 or row 1.
    c.Rectangle(0, 0, 2, 2);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool drawn = (x < 2 && y < 2) || (std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1);
            // Byte 3 of each four-byte pixel holds alpha. The 0 expected elsewhere shows that
            // drawing sets alpha only on the pixels it paints.
            EXPECT_EQ(b.ScanLine(y)[4 * x + 3], drawn ? 255 : 0) << x << "," << y;
        }
    }
}

// ---- the same pixels on every target ----

struct Scene {
    // Used as the test name and as the label in comparison and failure messages.
    const char* name;
    std::function<void(TCanvas&)> draw;
};

// Has to run on each new canvas before the scene is drawn: the scenes change widths and styles but
// never set the pen or brush colour.
void prepare(TCanvas& c)
{
    c.Pen.Color = clBlack;
    c.Brush.Color = clRed;
}

// The scenes are laid out for 40 x 30 pixels, and some run past the edges so that clipping is
// compared too. Each must change at least one pixel of a white bitmap, and a scene added here is
// picked up by both tests that use the list.
const Scene scenes[] = {
    { "thin_lines",
        [](TCanvas& c) {
            // The line to (3, 27) is drawn twice. The second has zero length, so no target may add
            // a pixel for it.
            c.MoveTo(1, 2);
            c.LineTo(37, 19);
            c.LineTo(3, 27);
            c.LineTo(3, 27);
        } },
    { "wide_lines",
        [](TCanvas& c) {
            c.Pen.Width = 6;
            c.MoveTo(5, 5);
            c.LineTo(30, 22);
            c.MoveTo(20, 3);
            c.LineTo(20, 3);
        } },
    { "dotted_line",
        [](TCanvas& c) {
            c.Pen.Style = psDot;
            c.MoveTo(0, 10);
            c.LineTo(39, 25);
        } },
    { "shapes",
        [](TCanvas& c) {
            c.Pen.Width = 2;
            c.Rectangle(1, 1, 15, 12);
            c.Ellipse(14, 3, 39, 20);
            c.RoundRect(2, 14, 30, 29, 16, 16);
        } },
    { "clear_dotted_marquee",
        [](TCanvas& c) {
            c.Brush.Style = bsClear;
            c.Pen.Style = psDot;
            c.Rectangle(-3, 4, 25, 35);
        } },
    { "polygon",
        [](TCanvas& c) {
            const TPoint p[] = { { 4, 15 }, { 12, 7 }, { 20, 12 }, { 12, 20 } };
            c.Polygon(p);
        } },
    { "triangles",
        [](TCanvas& c) {
            // The fractional corners make the choice of pixels depend on their centres, which must
            // come out the same at a device pixel ratio of 2.
            c.FillTriangle({ 2.5, 3.5 }, { 30.25, 9.75 }, { 11.0, 27.5 });
            c.FillTriangle({ 45.0, -4.0 }, { 20.5, 16.5 }, { 39.5, 29.5 });
        } },
    { "fill_and_pixel",
        [](TCanvas& c) {
            c.FillRect(TRect { 30, -5, 50, 8 });
            // The two opposite corner pixels of the 40 x 30 area, where a position off by one
            // would be lost or land on the wrong pixel.
            c.SetPixel(0, 0, clBlue);
            c.SetPixel(39, 29, clBlue);
        } },
};

// Draws a scene through a painter on a QImage with the given device pixel ratio, then reads the
// image back one logical pixel at a time, insisting that each is one uniform block.
std::unique_ptr<TBitmap> drawThroughPainter(const Scene& scene, int w, int h, int ratio)
{
    QImage image(w * ratio, h * ratio, QImage::Format_RGB32);
    image.fill(Qt::white);
    // From here on the painter works in logical pixels, so a scene keeps its 40 x 30 coordinates
    // while each of them covers ratio x ratio image pixels.
    image.setDevicePixelRatio(ratio);
    {
        // The inner block ends the canvas first and then the painter, so all drawing is finished
        // before the image is read.
        QPainter painter(&image);
        TCanvas canvas(painter);
        prepare(canvas);
        scene.draw(canvas);
    }
    auto b = FilledBitmap(w, h, clWhite);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb first = image.pixel(x * ratio, y * ratio);
            // k runs through the block row by row: for a ratio of 2, k = 3 gives column 1 and row
            // 1. A block of mixed colours means something was drawn at device resolution.
            for (int k = 0; k < ratio * ratio; ++k)
                EXPECT_EQ(image.pixel(x * ratio + k % ratio, y * ratio + k / ratio), first)
                    << scene.name << " block " << x << "," << y;
            b->Canvas().SetPixel(x, y, RGBColor(qRed(first), qGreen(first), qBlue(first)));
        }
    }
    return b;
}

class SameOnEveryTarget : public ::testing::TestWithParam<Scene> { };

TEST_P(SameOnEveryTarget, BitmapsOfBothFormatsAndPaintersAgree)
{
    const Scene& scene = GetParam();
    auto reference = FilledBitmap(40, 30, clWhite);
    prepare(reference->Canvas());
    scene.draw(reference->Canvas());
    // Without this, a scene that draws nothing would pass every comparison below as two blank
    // pictures.
    EXPECT_GT(changed(*reference).count, 0);

    // A bitmap has its own canvas with its own pen and brush, so the setup is repeated in full for
    // each target.
    auto narrow = FilledBitmap(40, 30, clWhite, pf24bit);
    prepare(narrow->Canvas());
    scene.draw(narrow->Canvas());
    EXPECT_TRUE(CompareBitmaps(*narrow, *reference, 0, std::string(scene.name) + "-24bit"));
    for (int ratio : { 1, 2 }) {
        auto painted = drawThroughPainter(scene, 40, 30, ratio);
        EXPECT_TRUE(CompareBitmaps(*painted, *reference, 0,
            std::string(scene.name) + "-painter-x" + std::to_string(ratio)));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SameOnEveryTarget, ::testing::ValuesIn(scenes),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PainterTarget, AClipOfTwoRectanglesKeepsEachScenesPixelsInsideIt)
{
    // The first rectangle covers columns 0 to 16 and the second columns 19 to 39 on rows 5 to 24.
    // The gap at columns 17 and 18 lies inside the region's bounding box, so clipping to that box
    // alone would fail.
    const QRegion clip = QRegion(0, 0, 17, 30) + QRegion(19, 5, 21, 20);
    for (const Scene& scene : scenes) {
        auto reference = FilledBitmap(40, 30, clWhite);
        prepare(reference->Canvas());
        scene.draw(reference->Canvas());
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setClipRegion(clip);
            TCanvas canvas(painter);
            prepare(canvas);
            scene.draw(canvas);
        }
        // Pixels outside the clip must still be white, and those inside must match an unclipped
        // drawing, so the clip may hide pixels but not move them.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(image.pixel(x, y) & 0xFFFFFFu,
                    clip.contains(QPoint(x, y)) ? RgbAt(*reference, x, y) : 0xFFFFFFu)
                    << scene.name << " pixel " << x << "," << y;
    }
}

TEST(PainterTarget, RespectsThePaintersClipAndTranslation)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(5, 5);
        // The clip is given in the translated coordinates, so it lands on image pixels 5 to 9.
        // Setting it before the translation would put it on 0 to 4.
        painter.setClipRect(QRect(0, 0, 5, 5));
        TCanvas canvas(painter);
        canvas.Brush.Color = clRed;
        // The box is far larger than both the clip and the image, so the red square's edges come
        // from the painter's clip alone.
        canvas.FillRect(TRect { -100, -100, 100, 100 });
    }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF,
                (x >= 5 && x < 10 && y >= 5 && y < 10) ? 0xFF0000u : 0xFFFFFFu);
}

} // namespace
