// SPDX-License-Identifier: GPL-3.0-or-later
// Marking up a picture on the canvas: the line tool's heads (their pixels checked against the
// triangle worked out from its length and angle, plain lines unchanged, Shift's 45 degrees, the
// preview, one undo step, the zoomed-out view), hiding the selection (marked at the picture's
// edges and past them, floating), and the canvas's new size in the history.
#include "canvas_fixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr TColor INK = clRed;

// ---- heads -----------------------------------------------------------------------------------

struct Vec {
    double x, y;
};

// A head as the line tool promises it: tip on the centre of the end pixel, length
// max(10, 4 w + 6) along the line, sides at 25 degrees to it.
struct ExpectedHead {
    Vec tip, left, right;

    ExpectedHead(TPoint from, TPoint to, int width)
    {
        const double length = std::max(10, 4 * width + 6);
        const double dx = to.X - from.X, dy = to.Y - from.Y, d = std::hypot(dx, dy);
        const Vec u { dx / d, dy / d }, n { -u.y, u.x };
        const double half = length * std::tan(25 * std::numbers::pi / 180);
        tip = { to.X + 0.5, to.Y + 0.5 };
        const Vec base { tip.x - length * u.x, tip.y - length * u.y };
        left = { base.x + half * n.x, base.y + half * n.y };
        right = { base.x - half * n.x, base.y - half * n.y };
    }

    // Signed distance of p from the triangle's boundary: positive inside.
    double inside(Vec p) const
    {
        const Vec corners[3] = { tip, left, right };
        const double turn
            = (left.x - tip.x) * (right.y - tip.y) - (left.y - tip.y) * (right.x - tip.x);
        double least = HUGE_VAL;
        for (int k = 0; k < 3; ++k) {
            const Vec a = corners[k], b = corners[(k + 1) % 3];
            const double ex = b.x - a.x, ey = b.y - a.y;
            const double cross = ex * (p.y - a.y) - ey * (p.x - a.x);
            least = std::min(least, (turn > 0 ? cross : -cross) / std::hypot(ex, ey));
        }
        return least;
    }
};

double distanceToSegment(Vec p, TPoint a, TPoint b)
{
    const Vec A { a.X + 0.5, a.Y + 0.5 }, B { b.X + 0.5, b.Y + 0.5 };
    const double ex = B.x - A.x, ey = B.y - A.y;
    const double t
        = std::clamp(((p.x - A.x) * ex + (p.y - A.y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    return std::hypot(p.x - (A.x + t * ex), p.y - (A.y + t * ey));
}

const char* endsName(LineEnds ends)
{
    switch (ends) {
    case LineEnds::plain:
        return "plain";
    case LineEnds::arrow:
        return "arrow";
    case LineEnds::doubleArrow:
        return "double_arrow";
    }
    return "?";
}

struct HeadCase {
    LineEnds ends;
    int width;
    TPoint from, to;
    const char* direction;
};

std::vector<HeadCase> headCases()
{
    std::vector<HeadCase> cases;
    for (LineEnds ends : { LineEnds::plain, LineEnds::arrow, LineEnds::doubleArrow })
        for (int width : { 1, 8 }) {
            cases.push_back({ ends, width, { 15, 45 }, { 80, 45 }, "rightward" });
            cases.push_back({ ends, width, { 20, 75 }, { 78, 18 }, "up_right" });
        }
    return cases;
}

class Heads : public CanvasTest, public ::testing::WithParamInterface<HeadCase> {
protected:
    void drawLine(TPoint from, TPoint to, Qt::KeyboardModifiers mods = {})
    {
        tuval.SetArac(arCizgi);
        tuval.SetRenk1(INK);
        tuval.SetKalinlik(GetParam().width);
        tuval.setLineEnds(GetParam().ends);
        drag(from.X, from.Y, to.X, to.Y, Qt::LeftButton, mods);
    }
};

// Inside a head (by a twentieth of a pixel) is ink; outside every head and away from the line is
// white; the tip is ink and the pixel past it is not. A plain line is exactly today's line.
TEST_P(Heads, PaintTheTriangleAtEachHeadedEndAndNothingElseAroundIt)
{
    const HeadCase& c = GetParam();
    start(100, 90);
    drawLine(c.from, c.to);
    checkState({ .undo = 1, .modified = true, .degisim = 1, .imlec = 1 });

    if (c.ends == LineEnds::plain) {
        auto expected = BosBitmap(100, 90, clWhite);
        TCanvas& reference = expected->Canvas();
        reference.Pen.Color = INK;
        reference.Pen.Width = c.width;
        reference.MoveTo(c.from.X, c.from.Y);
        reference.LineTo(c.to.X, c.to.Y);
        reference.SetPixel(c.to.X, c.to.Y, INK);
        EXPECT_TRUE(CompareBitmaps(tuval.Vodra(), *expected, 0, "plain_line"));
        return;
    }
    std::vector<ExpectedHead> heads { ExpectedHead(c.from, c.to, c.width) };
    const ExpectedHead missing(c.to, c.from, c.width); // where a head at the start would be
    if (c.ends == LineEnds::doubleArrow)
        heads.push_back(missing);
    int inkInside = 0, checkedOutside = 0, startHeadArea = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 100; ++x) {
            const Vec centre { x + 0.5, y + 0.5 };
            double best = -HUGE_VAL;
            for (const ExpectedHead& head : heads)
                best = std::max(best, head.inside(centre));
            const bool nearLine = distanceToSegment(centre, c.from, c.to) <= c.width / 2.0 + 1.5;
            if (best > 0.05) {
                ++inkInside;
                ASSERT_COLOR(at(x, y), INK) << "inside a head at " << x << ", " << y;
            } else if (best < -0.05 && !nearLine) {
                ++checkedOutside;
                ASSERT_COLOR(at(x, y), clWhite) << "outside the heads at " << x << ", " << y;
                if (missing.inside(centre) > 0.05)
                    ++startHeadArea;
            }
        }
    EXPECT_GT(inkInside, c.width == 1 ? 20 : 400);
    EXPECT_GT(checkedOutside, 5000);
    if (c.ends == LineEnds::arrow) {
        EXPECT_GT(startHeadArea, c.width == 1 ? 4 : 100)
            << "the start was checked for a head it must not have";
    }
    EXPECT_COLOR(at(c.to.X, c.to.Y), INK) << "the tip";
    const int stepX = (c.to.X > c.from.X) - (c.to.X < c.from.X);
    const int stepY = (c.to.Y > c.from.Y) - (c.to.Y < c.from.Y);
    EXPECT_COLOR(at(c.to.X + stepX, c.to.Y + stepY), clWhite) << "past the tip";
    if (c.ends == LineEnds::doubleArrow) {
        EXPECT_COLOR(at(c.from.X, c.from.Y), INK) << "the start's tip";
        EXPECT_COLOR(at(c.from.X - stepX, c.from.Y - stepY), clWhite) << "before the start's tip";
    }
}

// Shift turns the drag to 45 degrees, and the picture is the mirror image of itself across that
// diagonal, heads and all; nothing lies past a head's tip.
TEST_P(Heads, ShiftKeepsTheFortyFiveDegreesWithTheHeadsOnThem)
{
    const HeadCase& c = GetParam();
    start(100, 100);
    drawLine({ 20, 20 }, { 66, 50 }, Qt::ShiftModifier); // constrained to (66, 66)
    EXPECT_COLOR(at(66, 66), INK);
    EXPECT_COLOR(at(66, 50), clWhite) << "the pointer's own end is not drawn";
    int asymmetric = 0, pastTip = 0, beforeStart = 0, awayFromTheLine = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            if (at(x, y) != INK)
                continue;
            asymmetric += at(y, x) != INK;
            pastTip += x + y > 2 * 66;
            beforeStart += x + y < 2 * 20;
            awayFromTheLine += distanceToSegment({ x + 0.5, y + 0.5 }, { 20, 20 }, { 66, 66 })
                > c.width / 2.0 + 1.5;
        }
    EXPECT_EQ(asymmetric, 0);
    // A plain end is the pen's round end, which reaches past the end point.
    if (c.ends != LineEnds::plain) {
        EXPECT_EQ(pastTip, 0);
    }
    if (c.ends == LineEnds::doubleArrow) {
        EXPECT_EQ(beforeStart, 0);
    }
    if (c.ends == LineEnds::plain) {
        EXPECT_EQ(awayFromTheLine, 0);
    } else {
        EXPECT_GT(awayFromTheLine, c.width == 1 ? 10 : 300) << "no head";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EndsWidthsAndDirections, Heads, ::testing::ValuesIn(headCases()), [](const auto& info) {
        return std::string(endsName(info.param.ends)) + "_width" + std::to_string(info.param.width)
            + "_" + info.param.direction;
    });

TEST_F(CanvasTest, TheHeadShowsInThePreviewAndLeavesWithItsLineInOneUndoStep)
{
    start(80, 60);
    tuval.SetArac(arCizgi);
    tuval.SetRenk1(INK);
    tuval.SetKalinlik(2);
    tuval.setLineEnds(LineEnds::arrow);
    press(10, 30);
    move(60, 30);
    ASSERT_NE(tuval.Onizleme(), nullptr);
    // 14 long, 6.5 to either side at its base: 10 back from the tip it is 4.7 to either side.
    EXPECT_COLOR(PikselRengi(*tuval.Onizleme(), 50, 26), INK);
    EXPECT_COLOR(at(50, 26), clWhite) << "the document waits for the release";
    const QImage shown = renderRegion(tuval, tuval.rect());
    EXPECT_EQ(shown.pixel(50, 26) & 0xFFFFFFu, 0xFF0000u) << "the screen shows the preview";
    release(60, 30);
    EXPECT_COLOR(at(50, 26), INK);
    EXPECT_EQ(tuval.undoCount(), 1);
    tuval.GeriAl();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_COLOR(at(x, y), clWhite)
                << "undo left the line or its head at " << x << ", " << y;
}

// Zoomed out, the reduced view follows the whole head, which reaches rows of tiles the line's own
// box does not.
TEST_F(CanvasTest, ZoomedOutTheViewShowsTheWholeHead)
{
    start(1200, 600);
    tuval.setReducedDivisor(2);
    (void)renderRegion(tuval, tuval.rect()); // the reduced copy exists before the drag
    tuval.SetArac(arCizgi);
    tuval.SetRenk1(INK);
    tuval.SetKalinlik(8);
    tuval.setLineEnds(LineEnds::doubleArrow);
    // Image (100, 244) to (400, 244): the line's box ends above row 256, where the second row of
    // tiles begins; the heads, 17.7 to either side at their base, reach row 261.
    drag(50, 122, 200, 122);
    ASSERT_COLOR(at(366, 258), INK);
    ASSERT_COLOR(at(134, 258), INK);
    const QImage shown = renderRegion(tuval, tuval.rect());
    int wrong = 0;
    for (int y = 100; y < 150; ++y)
        for (int x = 30; x < 220; ++x)
            if ((shown.pixel(x, y) | 0xFF000000u) != ReferenceReducedPixel(tuval.Vodra(), 2, x, y)
                && wrong++ < 5)
                ADD_FAILURE() << "control pixel " << x << ", " << y;
    EXPECT_EQ(wrong, 0);
}

// ---- hiding the selection --------------------------------------------------------------------

// The rounded mean of each channel over r (cut to the bitmap), as $00BBGGRR.
TColor meanOver(const TBitmap& b, const TRect& area)
{
    const TRect r = IntersectRect(area, b.BoundsRect());
    double sums[3] = {};
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const TColor c = PikselRengi(b, x, y);
            sums[0] += GetRValue(c);
            sums[1] += GetGValue(c);
            sums[2] += GetBValue(c);
        }
    const double n = double(r.Width()) * r.Height();
    return RGBColor(int(std::nearbyint(sums[0] / n)), int(std::nearbyint(sums[1] / n)),
        int(std::nearbyint(sums[2] / n)));
}

// Every block of `side` from the selection's corner is the mean of the original's pixels in it
// that lie inside the selection and the bitmap.
void expectHidden(const TBitmap& hidden, const TBitmap& original, const TRect& selection, int side)
{
    const TRect inside = IntersectRect(selection, original.BoundsRect());
    for (int top = selection.Top; top < selection.Bottom; top += side)
        for (int left = selection.Left; left < selection.Right; left += side) {
            const TRect block = IntersectRect(TRect { left, top, left + side, top + side }, inside);
            if (block.IsEmpty())
                continue;
            const TColor mean = meanOver(original, block);
            for (int y = block.Top; y < block.Bottom; ++y)
                for (int x = block.Left; x < block.Right; ++x)
                    ASSERT_COLOR(PikselRengi(hidden, x, y), mean)
                        << "block at " << left << ", " << top << ", pixel " << x << ", " << y;
        }
}

// A 50 x 40 pattern, the selection tool, blue as the secondary colour.
class Markup : public CanvasTest {
protected:
    void SetUp() override
    {
        start(patternBitmap(50, 40));
        original = BitmapKopya(tuval.Vodra());
        tuval.SetRenk2(clBlue);
        tuval.SetArac(arSecim);
    }
    // Presses inside the selection at p and drags it by (dx, dy).
    void moveSelection(TPoint p, int dx, int dy, Qt::KeyboardModifiers mods = {})
    {
        press(p.X, p.Y, Qt::LeftButton, mods);
        move(p.X + dx, p.Y + dy, mods);
        release(p.X + dx, p.Y + dy, Qt::LeftButton, mods);
    }
    std::unique_ptr<TBitmap> original;
};

TEST_F(Markup, AMarkedSelectionAtThePicturesEdgesBecomesBlocksInOneUndoStep)
{
    drag(21, 13, 70, 70); // the rubber band stops at the edges: (21, 13) to (50, 40)
    ASSERT_EQ(tuval.Secim(), (TRect { 21, 13, 50, 40 }));
    resetCounters();
    tuval.hideSelection(); // 29 x 27: blocks of 9, the last column of them 2 wide
    expectHidden(tuval.Vodra(), *original, tuval.Secim(), 9);
    EXPECT_COLOR(at(20, 13), patternColor(20, 13)) << "left of the selection";
    EXPECT_COLOR(at(21, 12), patternColor(21, 12)) << "above it";
    EXPECT_EQ(tuval.Secim(), (TRect { 21, 13, 50, 40 })) << "the selection stays";
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
    tuval.GeriAl();
    EXPECT_TRUE(CompareBitmaps(tuval.Vodra(), *original, 0, "undone_hiding"));
}

TEST_F(Markup, BlocksOfASelectionPastThePictureCountFromItsOwnCorner)
{
    // A floating copy dragged past the top left corner and put down keeps its rectangle there.
    drag(0, 0, 20, 14);
    moveSelection(TPoint { 5, 5 }, -7, -8, Qt::ControlModifier);
    tuval.SecimiIsle();
    ASSERT_EQ(tuval.Secim(), (TRect { -7, -8, 13, 6 }));
    const auto stamped = BitmapKopya(tuval.Vodra());
    tuval.hideSelection(); // 20 x 14: blocks of 8 from (-7, -8)
    expectHidden(tuval.Vodra(), *stamped, tuval.Secim(), 8);
    EXPECT_COLOR(at(13, 0), patternColor(13, 0)) << "right of the selection";
    EXPECT_COLOR(at(0, 6), patternColor(0, 6)) << "below it";
}

TEST_F(Markup, AFloatingSelectionIsHiddenInPlaceAndStaysFloating)
{
    drag(10, 10, 40, 25);
    moveSelection(
        TPoint { 15, 15 }, 20, 0); // lifted and moved to (30, 10)-(60, 25), past the right edge
    ASSERT_EQ(tuval.Secim(), (TRect { 30, 10, 60, 25 }));
    ASSERT_NE(tuval.SecimBmp(), nullptr);
    const auto lifted = BitmapKopya(*tuval.SecimBmp());
    const auto under = BitmapKopya(tuval.Vodra());
    resetCounters();
    tuval.hideSelection(); // 30 x 15: blocks of 8, all of the floating pixels, off the picture too
    ASSERT_NE(tuval.SecimBmp(), nullptr) << "still floating";
    EXPECT_EQ(tuval.Secim(), (TRect { 30, 10, 60, 25 }));
    expectHidden(*tuval.SecimBmp(), *lifted, lifted->BoundsRect(), 8);
    EXPECT_TRUE(CompareBitmaps(tuval.Vodra(), *under, 0, "under_the_floating"));
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
    tuval.GeriAl(); // the lift's step takes back the hiding too
    EXPECT_TRUE(CompareBitmaps(tuval.Vodra(), *original, 0, "undone_lift"));
}

// Zoomed out, the view follows the hidden pixels, marked or floating.
TEST_F(Markup, ZoomedOutTheViewShowsTheHiddenBlocks)
{
    tuval.setReducedDivisor(2);
    const auto expectShown = [&](const TBitmap& shown, const std::string& step) {
        SCOPED_TRACE(step);
        const QImage image = renderRegion(tuval, tuval.rect());
        int wrong = 0;
        // Inside the marquee, which runs along the picture's edges.
        for (int y = 1; y + 1 < image.height(); ++y)
            for (int x = 1; x + 1 < image.width(); ++x)
                wrong += (image.pixel(x, y) | 0xFF000000u) != ReferenceReducedPixel(shown, 2, x, y);
        EXPECT_EQ(wrong, 0);
    };
    expectShown(tuval.Vodra(), "before"); // the reduced copy exists before the hiding
    tuval.TumunuSec();
    tuval.hideSelection();
    expectShown(tuval.Vodra(), "marked");
    tuval.GeriAl();
    tuval.TumunuSec();
    press(10, 10); // lifts the whole picture: the floating pixels cover it all
    release(10, 10);
    ASSERT_NE(tuval.SecimBmp(), nullptr);
    expectShown(*tuval.SecimBmp(), "lifted"); // its reduced copy exists before the hiding
    tuval.hideSelection();

    expectShown(*tuval.SecimBmp(), "floating");
}

TEST_F(Markup, WithoutASelectionNothingHappens)
{
    tuval.hideSelection();
    EXPECT_TRUE(CompareBitmaps(tuval.Vodra(), *original, 0, "no_selection"));
    checkState({});
}

// ---- the canvas's size -----------------------------------------------------------------------

TEST_F(Markup, ANewCanvasSizeIsOneUndoStepAndStampsAFloatingSelectionFirst)
{
    drag(0, 0, 10, 10);
    moveSelection(TPoint { 5, 5 }, 15, 5); // floating at (15, 5)-(25, 15)
    resetCounters();
    tuval.setCanvasSize(60, 46, CanvasAnchor { 2, 2 }); // the picture moves by (10, 6)
    EXPECT_EQ(tuval.SecimBmp(), nullptr);
    EXPECT_TRUE(tuval.Secim().IsEmpty());
    EXPECT_COLOR(at(25, 11), patternColor(0, 0)) << "the floating pixels landed, then moved";
    EXPECT_COLOR(at(10, 6), clBlue) << "the hole the lift left";
    EXPECT_COLOR(at(59, 45), patternColor(49, 39));
    EXPECT_COLOR(at(9, 45), clBlue) << "new area in the secondary colour";
    checkState({ .undo = 2, .modified = true, .degisim = 2 });
    tuval.GeriAl();
    EXPECT_EQ(tuval.Vodra().Width(), 50);
    EXPECT_COLOR(at(15, 5), patternColor(0, 0)) << "back to the stamped picture";
    tuval.GeriAl();
    EXPECT_TRUE(CompareBitmaps(tuval.Vodra(), *original, 0, "before_the_lift"));
}

} // namespace
