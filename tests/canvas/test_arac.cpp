// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse tools on a real canvas widget: pixels, history, modified flag and events.
#include "canvas_fixture.h"

#include "scripted_dialogs.h"

#include <vector>

#include <QScopeGuard>

namespace {

// The left button draws with the primary colour and the right with the secondary; in
// outline-and-fill mode the inside takes the other one. The eraser cases expect R2 from both
// buttons.
constexpr TColor R1 = clRed; // primary colour in these tests
constexpr TColor R2 = clBlue; // secondary colour
constexpr TColor W = clWhite;
constexpr TColor G = clGreen;

struct Px {
    int x, y;
    TColor color;
};

// What a gesture leaves besides its pixels: history, events, colours, selection.
struct Outcome {
    // The defaults describe a gesture that leaves no trace, so a table row names only what
    // differs. A picker row, for example, sets renk and one colour and thereby also demands no
    // undo step and no modified flag.
    int undo = 0;
    bool modified = false;
    int degisim = 0;
    int renk = 0;
    TColor renk1 = R1;
    TColor renk2 = R2;
    TRect secim = {};
};

struct ToolCase {
    const char* name;
    TArac tool;
    Qt::MouseButton button;
    int kalinlik;
    TSekilKipi kip;
    TPoint from, to; // image pixels (zoom 1)
    std::vector<Px> pixels;
    Outcome after;
};

// Fits the drag between (5, 5) and (15, 12), in either direction. Both corners belong to the
// outline, so (16, 12) and (15, 13) are the first pixels outside and stay white. The inside
// depends on the fill mode, so callers add it with plus().
std::vector<Px> rectOutline(TColor c)
{
    return { { 5, 5, c }, { 15, 12, c }, { 10, 5, c }, { 5, 9, c }, { 15, 9, c }, { 10, 12, c },
        { 16, 12, W }, { 15, 13, W } };
}

// The first list is taken by value, so the appended pixels go into a copy that is then returned.
std::vector<Px> plus(std::vector<Px> a, const std::vector<Px>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The curve touches the box (5, 5)-(15, 15) at the middle of each side and leaves the corner (5,
// 5) white, which tells it from a rectangle. The centre is left to the caller because it depends
// on the fill mode.
std::vector<Px> ellipseOutline(TColor c)
{
    return { { 10, 5, c }, { 10, 15, c }, { 5, 10, c }, { 15, 10, c }, { 5, 5, W }, { 16, 10, W } };
}

constexpr Qt::MouseButton L = Qt::LeftButton;
constexpr Qt::MouseButton R = Qt::RightButton;

// The start image: white, 40 x 30, with a green column at x = 30.
const ToolCase toolCases[] = {
    { "pen_left", arKalem, L, 1, skCerceve, { 5, 5 }, { 10, 5 },
        { { 5, 5, R1 }, { 8, 5, R1 }, { 10, 5, R1 }, { 11, 5, W }, { 5, 6, W }, { 4, 5, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "pen_right", arKalem, R, 1, skCerceve, { 5, 5 }, { 10, 5 },
        { { 5, 5, R2 }, { 8, 5, R2 }, { 10, 5, R2 }, { 11, 5, W }, { 5, 6, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "brush_left", arFirca, L, 1, skCerceve, { 5, 10 }, { 15, 10 },
        { { 5, 10, R1 }, { 15, 10, R1 }, { 10, 9, R1 }, { 10, 11, R1 }, { 10, 13, W }, { 10, 7, W },
            { 18, 10, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "brush_right", arFirca, R, 1, skCerceve, { 5, 10 }, { 15, 10 },
        { { 5, 10, R2 }, { 15, 10, R2 }, { 10, 9, R2 }, { 10, 11, R2 }, { 10, 13, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "eraser_left", arSilgi, L, 1, skCerceve, { 10, 10 }, { 20, 10 },
        { { 10, 10, R2 }, { 20, 10, R2 }, { 15, 8, R2 }, { 15, 12, R2 }, { 15, 20, W },
            { 26, 10, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "eraser_right_still_secondary", arSilgi, R, 1, skCerceve, { 10, 10 }, { 20, 10 },
        { { 10, 10, R2 }, { 20, 10, R2 }, { 15, 8, R2 }, { 15, 12, R2 }, { 15, 20, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "line_left", arCizgi, L, 1, skCerceve, { 2, 3 }, { 12, 13 },
        { { 2, 3, R1 }, { 7, 8, R1 }, { 12, 13, R1 }, { 12, 3, W }, { 13, 14, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "line_right", arCizgi, R, 1, skCerceve, { 2, 3 }, { 12, 13 },
        { { 2, 3, R2 }, { 7, 8, R2 }, { 12, 13, R2 }, { 12, 3, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "rectangle_left", arDikdortgen, L, 1, skCerceve, { 5, 5 }, { 15, 12 },
        plus(rectOutline(R1), { { 10, 9, W } }), { .undo = 1, .modified = true, .degisim = 1 } },
    { "rectangle_right", arDikdortgen, R, 1, skCerceve, { 5, 5 }, { 15, 12 },
        plus(rectOutline(R2), { { 10, 9, W } }), { .undo = 1, .modified = true, .degisim = 1 } },
    { "rectangle_outline_fill_left", arDikdortgen, L, 1, skCerceveDolgu, { 5, 5 }, { 15, 12 },
        plus(rectOutline(R1), { { 10, 9, R2 } }), { .undo = 1, .modified = true, .degisim = 1 } },
    { "rectangle_outline_fill_right", arDikdortgen, R, 1, skCerceveDolgu, { 5, 5 }, { 15, 12 },
        plus(rectOutline(R2), { { 10, 9, R1 } }), { .undo = 1, .modified = true, .degisim = 1 } },
    { "rectangle_solid_left", arDikdortgen, L, 1, skDolgu, { 5, 5 }, { 15, 12 },
        plus(rectOutline(R1), { { 10, 9, R1 } }), { .undo = 1, .modified = true, .degisim = 1 } },
    { "rectangle_solid_right", arDikdortgen, R, 1, skDolgu, { 15, 12 }, { 5, 5 },
        plus(rectOutline(R2), { { 10, 9, R2 } }), { .undo = 1, .modified = true, .degisim = 1 } },
    { "ellipse_left", arElips, L, 1, skCerceve, { 5, 5 }, { 15, 15 },
        plus(ellipseOutline(R1), { { 10, 10, W } }),
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "ellipse_right", arElips, R, 1, skCerceve, { 5, 5 }, { 15, 15 },
        plus(ellipseOutline(R2), { { 10, 10, W } }),
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "ellipse_outline_fill_left", arElips, L, 1, skCerceveDolgu, { 5, 5 }, { 15, 15 },
        plus(ellipseOutline(R1), { { 10, 10, R2 } }),
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "ellipse_outline_fill_right", arElips, R, 1, skCerceveDolgu, { 5, 5 }, { 15, 15 },
        plus(ellipseOutline(R2), { { 10, 10, R1 } }),
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "round_rectangle_left", arYuvarlakDikdortgen, L, 1, skCerceve, { 2, 2 }, { 26, 25 },
        { { 14, 2, R1 }, { 14, 25, R1 }, { 2, 13, R1 }, { 26, 13, R1 }, { 2, 2, W }, { 14, 13, W },
            { 27, 13, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "round_rectangle_right_solid", arYuvarlakDikdortgen, R, 1, skDolgu, { 2, 2 }, { 26, 25 },
        { { 14, 2, R2 }, { 14, 25, R2 }, { 2, 13, R2 }, { 26, 13, R2 }, { 2, 2, W }, { 14, 13, R2 },
            { 27, 13, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "fill_left", arDolgu, L, 1, skCerceve, { 5, 5 }, { 5, 5 },
        { { 0, 0, R1 }, { 29, 29, R1 }, { 29, 0, R1 }, { 30, 5, G }, { 31, 5, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "fill_right", arDolgu, R, 1, skCerceve, { 5, 5 }, { 5, 5 },
        { { 0, 0, R2 }, { 29, 29, R2 }, { 30, 5, G }, { 31, 5, W } },
        { .undo = 1, .modified = true, .degisim = 1 } },
    { "picker_left", arDamlalik, L, 1, skCerceve, { 30, 5 }, { 30, 5 },
        { { 30, 5, G }, { 5, 5, W } }, { .renk = 1, .renk1 = G } },
    { "picker_right", arDamlalik, R, 1, skCerceve, { 30, 5 }, { 30, 5 },
        { { 30, 5, G }, { 5, 5, W } }, { .renk = 1, .renk2 = G } },
    { "selection_left", arSecim, L, 1, skCerceve, { 2, 2 }, { 5, 5 }, { { 2, 2, W }, { 4, 4, W } },
        { .secim = { 2, 2, 5, 5 } } },
    { "selection_right_reversed", arSecim, R, 1, skCerceve, { 5, 5 }, { 2, 2 }, { { 2, 2, W } },
        { .secim = { 2, 2, 5, 5 } } },
};

// GoogleTest builds a new fixture for each case, so tool, width and history do not carry over from
// one row to the next.
class ToolTest : public CanvasTest, public ::testing::WithParamInterface<ToolCase> {
protected:
    void SetUp() override
    {
        auto image = BosBitmap(40, 30, clWhite);
        image->Canvas().Brush.Color = clGreen;
        // The right edge is exclusive, so this is the single column x = 30. It spans the full
        // height and splits the white area: a fill from (5, 5) must stop there and leave (31, 5)
        // white.
        image->Canvas().FillRect(TRect { 30, 0, 31, 30 });
        start(std::move(image));
        // The colours are set after start() has zeroed the counters, so an OnRenkAlindi call from
        // these setters would fail the later check.
        tuval.SetRenk1(R1);
        tuval.SetRenk2(R2);
    }
};

TEST_P(ToolTest, GestureChangesPixelsHistoryAndEvents)
{
    const ToolCase& c = GetParam();
    tuval.SetArac(c.tool);
    tuval.AracDegisti();
    tuval.SetKalinlik(c.kalinlik);
    tuval.SetSekilKipi(c.kip);
    // Sends a press, one move and a release, even where both points are equal as for fill and
    // picker. That one move is part of the cursor counts expected below.
    drag(c.from.X, c.from.Y, c.to.X, c.to.Y, c.button);

    for (const Px& p : c.pixels)
        EXPECT_COLOR(at(p.x, p.y), p.color) << "pixel (" << p.x << ", " << p.y << ")";
    // A freehand press already reports the cursor and the move reports it again, which makes 2.
    // The other tools come to 1 for the whole gesture, and the release adds nothing.
    const bool freehand = kindOf(c.tool) == ToolKind::freehand;
    checkState({ .undo = c.after.undo,
        .redo = 0,
        .modified = c.after.modified,
        .degisim = c.after.degisim,
        .imlec = freehand ? 2 : 1,
        .renk = c.after.renk });
    EXPECT_EQ(tuval.Renk1(), c.after.renk1);
    EXPECT_EQ(tuval.Renk2(), c.after.renk2);
    EXPECT_EQ(tuval.Secim(), c.after.secim);
    EXPECT_EQ(tuval.Onizleme(), nullptr) << "no preview outlives its drag";
    EXPECT_EQ(tuval.Vodra().PixelFormat(), pf32bit);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryTool, ToolTest, ::testing::ValuesIn(toolCases),
    [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

// ---- Shift constraints --------------------------------------------------------------------------

struct ShiftCase {
    const char* name;
    TArac tool;
    TPoint pointer;
    std::vector<Px> pixels; // press at (10, 10), Shift held while moving to the pointer
};

// The longer of the two distances sets the size and each axis keeps its own sign. From (10, 10) to
// (13, 20) the distances are 3 and 10, so the square ends at (20, 20). To (7, 30) they are -3 and
// 20, so it ends at (-10, 30), and its left side falls off the image. Lines snap to the nearest of
// horizontal, vertical and 45 degrees: (16, 20) becomes (20, 20).
const ShiftCase shiftCases[] = {
    { "line_steep_becomes_vertical", arCizgi, { 13, 20 },
        { { 10, 20, R1 }, { 10, 15, R1 }, { 13, 20, W } } },
    { "line_flat_becomes_horizontal", arCizgi, { 20, 12 },
        { { 20, 10, R1 }, { 15, 10, R1 }, { 20, 12, W } } },
    { "line_near_diagonal_becomes_45", arCizgi, { 16, 20 },
        { { 20, 20, R1 }, { 15, 15, R1 }, { 16, 20, W } } },
    { "rectangle_becomes_square", arDikdortgen, { 13, 20 },
        { { 20, 20, R1 }, { 20, 15, R1 }, { 20, 10, R1 }, { 13, 15, W } } },
    { "rectangle_square_to_the_left", arDikdortgen, { 7, 30 },
        { { 10, 30, R1 }, { 0, 30, R1 }, { 10, 20, R1 }, { 7, 20, W } } },
    { "round_rectangle_becomes_square", arYuvarlakDikdortgen, { 13, 20 },
        { { 20, 15, R1 }, { 15, 20, R1 }, { 13, 15, W } } },
    { "ellipse_becomes_circle", arElips, { 30, 14 },
        { { 30, 30, W }, { 20, 30, R1 }, { 10, 20, R1 }, { 30, 20, R1 } } },
};

class ShiftTest : public CanvasTest, public ::testing::WithParamInterface<ShiftCase> { };

TEST_P(ShiftTest, ShiftConstrainsTheEndPoint)
{
    const ShiftCase& c = GetParam();
    start(40, 40);
    tuval.SetRenk1(R1);
    tuval.SetArac(c.tool);
    tuval.SetKalinlik(1);
    // Shift is sent with the press, the move and the release. The release has to carry it too,
    // since its point is the raw pointer and not the constrained one.
    drag(10, 10, c.pointer.X, c.pointer.Y, Qt::LeftButton, Qt::ShiftModifier);
    for (const Px& p : c.pixels)
        EXPECT_COLOR(at(p.x, p.y), p.color) << "pixel (" << p.x << ", " << p.y << ")";
    checkState({ .undo = 1, .modified = true, .degisim = 1, .imlec = 1 });
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShiftTest, ::testing::ValuesIn(shiftCases),
    [](const ::testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

// ---- single behaviours
// ----------------------------------------------------------------------------

TEST_F(CanvasTest, PenClickPaintsExactlyThePressedPixel)
{
    // No tool or width is chosen, so the test relies on a new widget starting with the pen at one
    // pixel.
    start(20, 20);
    tuval.SetRenk1(R1);
    press(7, 8);
    release(7, 8);
    EXPECT_COLOR(at(7, 8), R1);
    for (TPoint n : { TPoint { 6, 8 }, TPoint { 8, 8 }, TPoint { 7, 7 }, TPoint { 7, 9 } })
        EXPECT_COLOR(at(n.X, n.Y), W);
    checkState({ .undo = 1, .modified = true, .degisim = 1, .imlec = 1 });
}

TEST_F(CanvasTest, StrokeMarksTheDocumentAtOnceAndReportsOnlyAtTheRelease)
{
    start(20, 20);
    tuval.SetRenk1(R1);
    tuval.SetArac(arFirca);
    press(3, 3);
    move(9, 3);
    move(9, 9);
    // (9, 6) was never a pointer position. It is painted only if the brush joins (9, 3) and (9, 9)
    // with a line.
    EXPECT_COLOR(at(9, 6), R1);
    // The undo step and the modified flag are there before the release while OnDegisim is still at
    // 0. The 3 cursor calls are the press and two moves. The check clears the counters, so the
    // next one sees the release alone.
    checkState({ .undo = 1, .modified = true, .imlec = 3 }, "during the stroke");
    release(9, 9);
    checkState({ .undo = 1, .modified = true, .degisim = 1 }, "released");
}

TEST_F(CanvasTest, BrushAndEraserClicksLeaveRoundDotsOfTheLineWidth)
{
    start(40, 20);
    tuval.SetRenk1(R1);
    tuval.SetRenk2(R2);
    tuval.SetKalinlik(2); // brush 5 wide, eraser 12 wide
    tuval.SetArac(arFirca);
    press(10, 10);
    release(10, 10);
    EXPECT_COLOR(at(10, 10), R1);
    // A dot 5 wide around x = 10 covers 8 to 12, so this pixel is its edge and 14 lies outside.
    // The corner (12, 12) is about 2.8 from the centre, beyond the radius of 2.5.
    EXPECT_COLOR(at(12, 10), R1);
    EXPECT_COLOR(at(10, 8), R1);
    EXPECT_COLOR(at(14, 10), W);
    EXPECT_COLOR(at(12, 12), W) << "round, not square";
    tuval.SetArac(arSilgi);
    // The right button is used on purpose: the eraser must still paint the secondary colour. With
    // a width of 12 it reaches 23, which is 5 from the centre, but not 35, which is 7 away.
    press(28, 10, Qt::RightButton);
    release(28, 10, Qt::RightButton);
    EXPECT_COLOR(at(28, 10), R2);
    EXPECT_COLOR(at(23, 10), R2);
    EXPECT_COLOR(at(28, 5), R2);
    EXPECT_COLOR(at(35, 10), W);
    checkState({ .undo = 2, .modified = true, .degisim = 2, .imlec = 2 });
}

TEST_F(CanvasTest, LineAndRectangleClicksPaintThePressedPixel)
{
    start(20, 20);
    tuval.SetRenk1(R1);
    tuval.SetKalinlik(1);
    tuval.SetArac(arCizgi);
    press(5, 5);
    release(5, 5);
    tuval.SetArac(arDikdortgen);
    press(12, 12);
    release(12, 12);
    EXPECT_COLOR(at(5, 5), R1);
    EXPECT_COLOR(at(12, 12), R1);
    EXPECT_COLOR(at(13, 12), W);
    EXPECT_COLOR(at(12, 13), W);
    // The cursor count stays 0 because no move is sent, and a press with a shape tool does not
    // report the cursor as a freehand press does.
    checkState({ .undo = 2, .modified = true, .degisim = 2 });
}

TEST_F(CanvasTest, ShapeDragShowsThePreviewAndChangesTheDocumentOnlyAtTheRelease)
{
    start(30, 30);
    tuval.SetRenk1(R1);
    tuval.SetKalinlik(1);
    tuval.SetArac(arDikdortgen);
    press(2, 2);
    move(20, 20);
    // An assertion that stops the test, because the next lines dereference the preview.
    ASSERT_NE(tuval.Onizleme(), nullptr);
    EXPECT_COLOR(PikselRengi(*tuval.Onizleme(), 20, 20), R1);
    EXPECT_COLOR(at(20, 20), W) << "the document waits for the release";
    move(10, 10); // the earlier rectangle is wiped from the preview
    EXPECT_COLOR(PikselRengi(*tuval.Onizleme(), 20, 20), W);
    EXPECT_COLOR(PikselRengi(*tuval.Onizleme(), 10, 10), R1);
    // The undo step already exists during the drag while the document is still unmodified; the
    // flag and OnDegisim come with the release. The cursor count is one for each of the two moves.
    checkState({ .undo = 1, .modified = false, .imlec = 2 }, "during the drag");
    release(10, 10);
    EXPECT_EQ(tuval.Onizleme(), nullptr);
    EXPECT_COLOR(at(10, 10), R1);
    EXPECT_COLOR(at(20, 20), W);
    checkState({ .undo = 1, .modified = true, .degisim = 1 }, "after the release");
}

TEST_F(CanvasTest, ThickShapesAreWipedFromThePreviewWhenThePointerMovesBack)
{
    for (TArac tool : { arCizgi, arDikdortgen, arElips, arYuvarlakDikdortgen }) {
        SCOPED_TRACE(int(tool));
        // On a patterned background, pixels restored from the wrong place show up, which a plain
        // white image would hide.
        start(patternBitmap(60, 60));
        tuval.SetArac(tool);
        tuval.SetKalinlik(8);
        tuval.SetRenk1(R1);
        press(10, 10);
        // The large shape comes first and the small one after it, so the preview has to restore
        // everything the first one covered, including the extra reach of the thick line.
        move(50, 50);
        move(20, 20);
        ASSERT_NE(tuval.Onizleme(), nullptr);
        int leftOver = 0;
        // The small shape ends at 20 and half of the width 8 takes it to about 24, so pixels
        // beyond 30 belong only to the earlier shape. There the preview must equal the document
        // again.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                if ((x > 30 || y > 30) && PikselRengi(*tuval.Onizleme(), x, y) != at(x, y))
                    ++leftOver;
        EXPECT_EQ(leftOver, 0) << "pixels of the earlier, larger shape";
        // The line runs along the diagonal through (15, 15). The other shapes leave their inside
        // empty, so the middle of their bottom edge, (15, 20), is tested instead.
        const TPoint onOutline = tool == arCizgi ? TPoint { 15, 15 } : TPoint { 15, 20 };
        EXPECT_COLOR(PikselRengi(*tuval.Onizleme(), onOutline.X, onOutline.Y), R1);
        // Ends the drag before the next tool starts with a new document on the same widget.
        release(20, 20);
    }
}

TEST_F(CanvasTest, ZoomedPressMapsToTheImagePixel)
{
    start(10, 10);
    tuval.SetZum(4);
    tuval.SetRenk1(R1);
    // At zoom 4 the control pixels 8 to 11 across and 12 to 15 down all show this image pixel: 9 /
    // 4 and 13 / 4 round down to 2 and 3.
    press(9, 13); // image pixel (2, 3)
    release(9, 13);
    EXPECT_COLOR(at(2, 3), R1);
    EXPECT_COLOR(at(3, 3), W);
    EXPECT_COLOR(at(2, 2), W);
    EXPECT_EQ(tuval.Imlec(), (TPoint { 2, 3 }));
}

TEST_F(CanvasTest, StrokeOffTheImageIsCutAtTheEdge)
{
    start(10, 10);
    tuval.SetRenk1(R1);
    press(5, 5);
    move(-20, 5); // the widget keeps the moves while the button is held
    release(-20, 5);
    for (int x = 0; x <= 5; ++x)
        EXPECT_COLOR(at(x, 5), R1);
    // The cursor position is reported as it is, not clamped to the image; only the painting is
    // cut.
    EXPECT_EQ(tuval.Imlec(), (TPoint { -20, 5 }));
    EXPECT_EQ(tuval.Vodra().Width(), 10);
}

TEST_F(CanvasTest, MiddleButtonPressIsIgnoredAndItsReleaseEndsADrag)
{
    start(20, 20);
    tuval.SetRenk1(R1);
    press(3, 3, Qt::MiddleButton);
    // An empty Expected demands zero everywhere, so the middle press may not even report the
    // cursor, as a pen press would.
    checkState({}, "middle press");
    press(5, 5);
    move(8, 5);
    release(8, 5, Qt::MiddleButton);
    // Any button's release ends the stroke, here the middle one while the left is still down. The
    // cursor count of 2 is the left press and its move.
    checkState({ .undo = 1, .modified = true, .degisim = 1, .imlec = 2 },
        "middle release ends the stroke");
    move(8, 12); // the left button is still down, but the stroke is over
    // (8, 10) lies on the way from (8, 5) to (8, 12), so it would be red if the stroke were still
    // running.
    EXPECT_COLOR(at(8, 10), W);
    release(8, 12);
    // The move still reports the cursor, but the left release brings no second OnDegisim because
    // the stroke has already been reported.
    checkState({ .undo = 1, .modified = true, .imlec = 1 }, "left release after the end");
}

TEST_F(CanvasTest, SecondPressDuringADragStartsAgainWithTheOtherColour)
{
    start(20, 20);
    tuval.SetRenk1(R1);
    tuval.SetRenk2(R2);
    press(2, 2);
    // The left button stays down, so this press arrives in the middle of a stroke. It takes its
    // own undo step and does not connect to the first point, which is why (6, 6) on the diagonal
    // between them stays white.
    press(10, 10, Qt::RightButton);
    move(12, 10);
    release(12, 10, Qt::RightButton);
    EXPECT_COLOR(at(2, 2), R1);
    EXPECT_COLOR(at(11, 10), R2);
    EXPECT_COLOR(at(6, 6), W) << "the second press begins a new stroke";
    // There are two undo steps but one OnDegisim: only the release of the second stroke reports.
    // The 3 cursor calls are the two presses and the move.
    checkState({ .undo = 2, .modified = true, .degisim = 1, .imlec = 3 });
    // The left button comes up after the stroke has ended, so it must change nothing and raise no
    // event.
    release(12, 10);
    checkState({ .undo = 2, .modified = true });
}

TEST_F(CanvasTest, PickerPressedOffTheImageWhileADragHoldsTheMouseKeepsTheColours)
{
    start(20, 20);
    tuval.SetRenk1(R1);
    tuval.SetRenk2(R2);
    press(5, 5);
    move(-10, 5); // the stroke holds the mouse outside the widget
    tuval.SetArac(arDamlalik);
    tuval.AracDegisti();
    // The stroke has raised events of its own; clearing here leaves only what the picker press
    // does.
    resetCounters();
    press(-10, 5, Qt::RightButton);
    release(-10, 5, Qt::RightButton);
    EXPECT_COLOR(tuval.Renk1(), R1);
    EXPECT_COLOR(tuval.Renk2(), R2);
    EXPECT_EQ(renk, 0) << "nothing picked, nothing to repaint";
    release(-10, 5);
}

// A window that opens during a drag (a dialog brought up by a key, the error report) takes the
// release; the next move then comes with no button held.
struct LostReleaseCase {
    const char* name;
    TArac tool;
    bool lift; // press inside a marked selection (4, 4)-(8, 8)
    std::vector<Px> pixels;
    TRect secim;
    // OnDegisim calls expected from the end of the drag alone. Marking a selection changes no
    // pixel, so the rubber band expects 0.
    int degisim;
};

// The drag runs from (5, 5) to (10, 8), and the later moves to (15, 12) and (20, 15) must leave no
// trace. For the selection move the offset is (5, 3), so (4, 4)-(8, 8) lands at (9, 7)-(13, 11),
// and the place it left is filled with the secondary colour.
const LostReleaseCase lostReleaseCases[] = {
    { .name = "pen_stroke",
        .tool = arKalem,
        .lift = false,
        .pixels = { { 10, 8, R1 }, { 15, 12, W }, { 12, 10, W } },
        .secim = {},
        .degisim = 1 },
    { .name = "rectangle_drag",
        .tool = arDikdortgen,
        .lift = false,
        .pixels = { { 10, 8, R1 }, { 5, 8, R1 }, { 15, 12, W } },
        .secim = {},
        .degisim = 1 },
    { .name = "rubber_band",
        .tool = arSecim,
        .lift = false,
        .pixels = { { 10, 8, W } },
        .secim = { 5, 5, 10, 8 },
        .degisim = 0 },
    { .name = "selection_move",
        .tool = arSecim,
        .lift = true,
        .pixels = { { 4, 4, R2 } },
        .secim = { 9, 7, 13, 11 },
        .degisim = 1 },
};

class LostReleaseTest : public CanvasTest,
                        public ::testing::WithParamInterface<LostReleaseCase> { };

TEST_P(LostReleaseTest, MoveWithNoButtonHeldEndsTheDragWhereItWas)
{
    const LostReleaseCase& c = GetParam();
    start(30, 20);
    tuval.SetRenk1(R1);
    tuval.SetRenk2(R2);
    tuval.SetKalinlik(1);
    tuval.SetArac(c.tool);
    // Marks the selection first, so that the press at (5, 5) falls inside it and moves it instead
    // of beginning a new one.
    if (c.lift)
        drag(4, 4, 8, 8);
    press(5, 5);
    move(10, 8);
    resetCounters();
    // Clears the fixture's button state without sending a release, so the next move reaches the
    // widget with no button held.
    held = {}; // released over the other window
    move(15, 12);
    // A second move without a button shows that the drag ended once and is not ended or extended
    // again.
    move(20, 15);
    for (const Px& p : c.pixels)
        EXPECT_COLOR(at(p.x, p.y), p.color) << "pixel (" << p.x << ", " << p.y << ")";
    EXPECT_EQ(tuval.Secim(), c.secim);
    EXPECT_EQ(tuval.Onizleme(), nullptr);
    EXPECT_EQ(degisim, c.degisim) << "ended once, as its release would have";
    // A release that arrives late finds no drag and must not raise another OnDegisim.
    release(20, 15);
    EXPECT_EQ(degisim, c.degisim);
}

INSTANTIATE_TEST_SUITE_P(Drags, LostReleaseTest, ::testing::ValuesIn(lostReleaseCases),
    [](const ::testing::TestParamInfo<LostReleaseCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(CanvasTest, TextPressDuringAShapeDragFinishesTheShapeBeforeTheQueryOpens)
{
    start(30, 30);
    tuval.SetRenk1(R1);
    tuval.SetKalinlik(1);
    tuval.SetArac(arDikdortgen);
    press(2, 2);
    move(10, 10);
    tuval.SetArac(arMetin); // a tool key while the button is held
    tuval.AracDegisti();
    auto dialogs = ScriptedDialogs::install();
    // Cancelling keeps the text tool from drawing, so the undo step and the OnDegisim call checked
    // below can only come from the rectangle.
    dialogs->cancelInputQuery();
    resetCounters();
    // The press has to finish the pending rectangle at (10, 10), its last dragged corner, and not
    // stretch it to the point pressed here.
    press(20, 20, Qt::RightButton);
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(tuval.Onizleme(), nullptr);
    EXPECT_COLOR(at(10, 10), R1) << "the rectangle as dragged";
    EXPECT_COLOR(at(2, 10), R1);
    EXPECT_COLOR(at(20, 20), W);
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
    // Both buttons are still marked as held, because no release went through the fixture.
    held = {}; // the query took both releases
    move(25, 25);
    release(25, 25);
    // The move only reports the cursor. The document, its history and OnDegisim stay as they were,
    // so no drag survived the query.
    checkState({ .undo = 1, .modified = true, .imlec = 1 });
}

TEST_F(CanvasTest, ToolChangeDuringAShapeDragFinishesTheShape)
{
    start(30, 30);
    tuval.SetRenk1(R1);
    tuval.SetKalinlik(1);
    tuval.SetArac(arDikdortgen);
    press(2, 2);
    move(10, 10);
    tuval.SetArac(arKalem); // a tool key while the button is held
    tuval.AracDegisti();
    // The drag goes on as a rectangle although the pen is now selected, so its corner follows to
    // (20, 20).
    move(20, 20);
    release(20, 20);
    EXPECT_COLOR(at(20, 20), R1);
    EXPECT_COLOR(at(20, 2), R1);
    // (11, 11) lies between the last two pointer positions, where a pen stroke would have passed,
    // and inside the unfilled rectangle.
    EXPECT_COLOR(at(11, 11), W) << "no pen line";
    EXPECT_EQ(tuval.Onizleme(), nullptr);
    checkState({ .undo = 1, .modified = true, .degisim = 1, .imlec = 2 });
    // The next drag runs with the pen.
    drag(25, 25, 27, 25);
    // The tool chosen during the earlier drag takes effect with this new press: the pen joins (25,
    // 25) and (27, 25) and makes no preview.
    EXPECT_COLOR(at(26, 25), R1);
    EXPECT_EQ(tuval.Onizleme(), nullptr);
}

TEST_F(CanvasTest, ToolChangeDuringAStrokeKeepsThePenAndMakesNoPreview)
{
    start(30, 30);
    tuval.SetRenk1(R1);
    press(2, 2);
    tuval.SetArac(arElips);
    tuval.AracDegisti();
    // A shape tool would make a preview on this move. The stroke began with the pen, so it keeps
    // painting straight into the document.
    move(8, 2);
    EXPECT_EQ(tuval.Onizleme(), nullptr);
    EXPECT_COLOR(at(5, 2), R1);
    release(8, 2);
    EXPECT_EQ(tuval.Onizleme(), nullptr);
    checkState({ .undo = 1, .modified = true, .degisim = 1, .imlec = 2 });
}

TEST_F(CanvasTest, PressTakesTheKeyboardFocus)
{
    start(20, 20);
    QWidget other;
    tuval.setParent(&other);
    // The canvas is a member of the fixture, but a parent widget deletes its children. The guard
    // is declared after the window and so runs before its destructor, also when an assertion
    // leaves the test early.
    const auto giveBack = qScopeGuard([this] { tuval.setParent(nullptr); });
    QWidget field(&other);
    field.setFocusPolicy(Qt::StrongFocus);
    field.move(30, 0);
    other.show();
    // A widget has the keyboard focus only while its window is active, so the focus checks below
    // would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    field.setFocus();
    // Confirms that the focus is elsewhere first; otherwise the final check could pass without the
    // press doing anything.
    ASSERT_TRUE(field.hasFocus());
    press(5, 5);
    release(5, 5);
    EXPECT_TRUE(tuval.hasFocus());
}

// ---- text tool --------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    bool ok;
    QString text;
    Qt::MouseButton button;
    // Accepting an empty text counts as no text, so ok alone does not decide this.
    bool draws;
};

class TextToolTest : public CanvasTest, public ::testing::WithParamInterface<TextCase> { };

TEST_P(TextToolTest, AsksForTheTextAndDrawsItWhenGiven)
{
    const TextCase& c = GetParam();
    start(120, 50);
    tuval.SetRenk1(R1);
    tuval.SetRenk2(R2);
    tuval.SetArac(arMetin);
    // The answer must be set before the press, because the press itself opens the query.
    auto dialogs = ScriptedDialogs::install();
    if (c.ok)
        dialogs->answerInputQuery({ c.text });
    else
        dialogs->cancelInputQuery();
    press(4, 5, c.button);
    release(4, 5, c.button);

    // Stops the test unless exactly one query was asked, which also makes the access to element 0
    // valid.
    ASSERT_EQ(dialogs->asked().size(), 1u);
    const AskedDialog& q = dialogs->asked()[0];
    EXPECT_EQ(q.kind, DialogKind::InputQuery);
    EXPECT_EQ(q.caption, "Metin");
    EXPECT_EQ(q.prompts, QStringList { "Yazılacak metin:" });
    EXPECT_EQ(q.values, QStringList { "" });

    const TColor ink = c.button == Qt::RightButton ? R2 : R1;
    // Antialiasing mixes the ink with the white background at the edges, so only pixels of the
    // exact ink colour count as inked. Outside, any pixel that is not white counts, which catches
    // faint edges too.
    int inked = 0, outside = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 120; ++x) {
            const TColor p = at(x, y);
            if (p == ink)
                ++inked;
            if (p != W && (x < 4 || y < 5))
                ++outside;
        }
    EXPECT_EQ(inked > 0, c.draws) << inked << " pixels in the drawing colour";
    EXPECT_EQ(outside, 0) << "text starts at the pressed point, without a background box";
    // A cancelled or empty answer must leave no undo step behind. The cursor count is 0 because
    // the gesture has no move and a press with this tool does not report it.
    checkState({ .undo = c.draws ? 1 : 0, .modified = c.draws, .degisim = c.draws ? 1 : 0 });
}

const TextCase textCases[] = {
    { "ok_left", true, "Vodra", Qt::LeftButton, true },
    { "ok_right", true, "Vodra", Qt::RightButton, true },
    { "cancelled", false, "", Qt::LeftButton, false },
    { "empty", true, "", Qt::LeftButton, false },
};

INSTANTIATE_TEST_SUITE_P(Answers, TextToolTest, ::testing::ValuesIn(textCases),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

} // namespace
