// SPDX-License-Identifier: GPL-3.0-or-later
// The palette strip (hit test, presses, double click, drawing) and the caption and status texts.
#include "shown_form.h"

#include "bitmap_compare.h"

#include <QMouseEvent>
#include <QTemporaryDir>

namespace {

// ---- hit test -------------------------------------------------------------------------------

struct Hit {
    const char* name;
    // Pixels within the palette strip, from its top left corner.
    int x, y;
    // Expected cell, counted along the top row from 0 to 13 and the bottom row from 14 to 27; -1
    // where there is none.
    int index;
};

// GoogleTest finds this by argument lookup and prints the name instead of the bytes of the struct.
void PrintTo(const Hit& value, std::ostream* os) { *os << value.name; }

class PaletteHit : public ::testing::TestWithParam<Hit> { };

TEST_P(PaletteHit, FindsTheCellOnTheTwentyTwoPixelPitch)
{
    // The cells start at x = 60 and repeat every 22 pixels, 14 to a row, so index = y / 22 * 14 +
    // (x - 60) / 22: (350, 40) gives 14 + 13 = 27. The gap after a cell belongs to it. Points left
    // of 60 need a check of their own, as -10 / 22 is 0 in C++ and would pass for the first
    // column.
    EXPECT_EQ(TAnaForm::PaletIndeks(GetParam().x, GetParam().y), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Points, PaletteHit,
    ::testing::Values(Hit { .name = "squares_x49", .x = 49, .y = 10, .index = -1 },
        Hit { .name = "gap_x50", .x = 50, .y = 10, .index = -1 },
        Hit { .name = "gap_x59", .x = 59, .y = 10, .index = -1 },
        Hit { .name = "first_cell_x60", .x = 60, .y = 0, .index = 0 },
        Hit { .name = "first_cell_right_edge_x79", .x = 79, .y = 19, .index = 0 },
        Hit { .name = "gap_after_first_x80", .x = 80, .y = 5, .index = 0 },
        Hit { .name = "gap_after_first_x81", .x = 81, .y = 21, .index = 0 },
        Hit { .name = "second_cell_x82", .x = 82, .y = 0, .index = 1 },
        Hit { .name = "bottom_row_x80", .x = 80, .y = 22, .index = 14 },
        Hit { .name = "bottom_row_x81", .x = 81, .y = 30, .index = 14 },
        Hit { .name = "bottom_row_last_line_y43", .x = 60, .y = 43, .index = 14 },
        Hit { .name = "below_rows_y44", .x = 60, .y = 44, .index = -1 },
        Hit { .name = "last_top_cell", .x = 346, .y = 0, .index = 13 },
        Hit { .name = "last_column_gap_x367", .x = 367, .y = 21, .index = 13 },
        Hit { .name = "right_of_grid_x368", .x = 368, .y = 0, .index = -1 },
        Hit { .name = "last_cell", .x = 350, .y = 40, .index = 27 }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- presses --------------------------------------------------------------------------------

using Palette = ShownForm;

TEST_F(Palette, PressesLeftOfFiftyExchangeTheColoursWithAnyButtonAtAnyHeight)
{
    tuval().SetRenk1(0x123456);
    tuval().SetRenk2(0x654321);
    // 49 is the last column that exchanges; the next test starts at 50.
    const std::tuple<Qt::MouseButton, int, int> presses[] = {
        { Qt::LeftButton, 49, 0 },
        { Qt::RightButton, 0, 41 },
        { Qt::MiddleButton, 20, 20 },
    };
    for (auto [button, x, y] : presses) {
        // Read again before each press, because the one before has already exchanged the colours.
        const TColor before1 = tuval().Renk1(), before2 = tuval().Renk2();
        QTest::mouseClick(form->palet(), button, {}, QPoint(x, y));
        EXPECT_EQ(tuval().Renk1(), before2) << x << ", " << y;
        EXPECT_EQ(tuval().Renk2(), before1) << x << ", " << y;
    }
}

TEST_F(Palette, PressesInTheGapChangeNothing)
{
    tuval().SetRenk1(0x123456);
    tuval().SetRenk2(0x654321);
    // Both ends of the gap and a point inside it, between the squares and the first cell.
    for (int x : { 50, 55, 59 })
        for (Qt::MouseButton b : { Qt::LeftButton, Qt::RightButton })
            QTest::mouseClick(form->palet(), b, {}, QPoint(x, 10));
    EXPECT_EQ(tuval().Renk1(), 0x123456);
    EXPECT_EQ(tuval().Renk2(), 0x654321);
}

struct CellPress {
    const char* name;
    Qt::MouseButton button;
    QPoint at;
    // True if the press sets the primary colour (Renk1), false for the secondary (Renk2).
    bool primary;
    int cell;
};

void PrintTo(const CellPress& value, std::ostream* os) { *os << value.name; }

class PalettePress : public ShownForm, public ::testing::WithParamInterface<CellPress> { };

TEST_P(PalettePress, ChoosesTheCellsColour)
{
    tuval().SetRenk1(0x111111);
    tuval().SetRenk2(0x222222);
    QTest::mouseClick(form->palet(), GetParam().button, {}, GetParam().at);
    // Looked up in the table the program uses, so this test checks which cell is chosen; the
    // colours themselves are checked separately below.
    const TColor chosen = PALET_RENKLERI[GetParam().cell];
    // Both colours are checked, since a press must leave the other one alone.
    EXPECT_EQ(tuval().Renk1(), GetParam().primary ? chosen : 0x111111);
    EXPECT_EQ(tuval().Renk2(), GetParam().primary ? 0x222222 : chosen);
}

// (105, 5) lies in cell 45 / 22 = 2, and (80, 30) in the gap after the first cell of the bottom
// row, 14 + 20 / 22 = 14. The middle button acts like the left.
INSTANTIATE_TEST_SUITE_P(Buttons, PalettePress,
    ::testing::Values(CellPress { "left_maroon", Qt::LeftButton, { 105, 5 }, true, 2 },
        CellPress { "right_maroon", Qt::RightButton, { 105, 5 }, false, 2 },
        CellPress { "middle_is_primary", Qt::MiddleButton, { 105, 5 }, true, 2 },
        CellPress { "left_gap_picks_first", Qt::LeftButton, { 81, 3 }, true, 0 },
        CellPress { "right_bottom_row_gap", Qt::RightButton, { 80, 30 }, false, 14 },
        CellPress { "left_last_cell", Qt::LeftButton, { 360, 35 }, true, 27 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Palette, TheTableHoldsTheTwentyEightColours)
{
    // Spot checks in RGB, across both rows: #800000, #0080FF, #FF0000, #FF8040.
    EXPECT_EQ(PALET_RENKLERI[2], RGBColor(0x80, 0x00, 0x00));
    // Blue and red differ here, so an entry with its channels swapped would fail.
    EXPECT_EQ(PALET_RENKLERI[10], RGBColor(0x00, 0x80, 0xFF));
    EXPECT_EQ(PALET_RENKLERI[16], RGBColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(PALET_RENKLERI[27], RGBColor(0xFF, 0x80, 0x40));
    EXPECT_EQ(PALET_RENKLERI[14], clWhite);
    EXPECT_EQ(PALET_RENKLERI[0], clBlack);
}

// ---- drawing --------------------------------------------------------------------------------

TEST_F(Palette, DrawsTheSquaresAndTheCellsWithGreyOutlines)
{
    // A TColor holds red in its low byte, while the rgb values expected below have red at the top:
    // 0x0000FF here is read back as 0xFF0000.
    tuval().SetRenk1(0x0000FF); // red
    tuval().SetRenk2(0x00FF00); // green
    TBitmap strip;
    // Just large enough for the grid: 60 + 14 * 22 = 368 wide, and 22 + 20 = 42 high, as the lower
    // row has no gap under it.
    strip.SetSize(368, 42);
    strip.Canvas().Brush.Color = 0x00F0F0F0;
    // PaletCiz leaves the gaps alone, so the background must be known beforehand for them to be
    // tested.
    strip.Canvas().FillRect(TRect { 0, 0, 368, 42 });
    form->PaletCiz(strip.Canvas());
    const struct {
        int x, y;
        std::uint32_t rgb;
    } expected[] = {
        { 4, 0, 0x808080 },
        { 31, 27, 0x808080 },
        { 10, 10, 0xFF0000 }, // primary square
        { 32, 20, 0x00FF00 },
        { 45, 41, 0x808080 },
        { 40, 35, 0x00FF00 }, // secondary peeks out
        { 18, 28, 0x808080 },
        { 46, 20, 0xF0F0F0 },
        { 2, 2, 0xF0F0F0 }, // right of it: background
        { 60, 0, 0x808080 },
        { 70, 10, 0x000000 },
        { 79, 19, 0x808080 }, // cell 0, black
        { 80, 10, 0xF0F0F0 },
        { 70, 20, 0xF0F0F0 }, // the gaps are not painted
        { 70 + 22 * 2, 10, 0x800000 },
        { 70, 32, 0xFFFFFF },
        { 356, 32, 0xFF8040 },
    };
    // Outline, inside and gap are probed separately, so a square or cell that is off by a pixel
    // shows.
    for (const auto& p : expected)
        EXPECT_EQ(RgbAt(strip, p.x, p.y), p.rgb) << p.x << ", " << p.y;
}

TEST_F(Palette, APressRepaintsTheStrip)
{
    // x = 108 gives column 48 / 22 = 2 and y = 30 the second row: 14 + 2 = 16.
    QTest::mouseClick(form->palet(), Qt::LeftButton, {}, QPoint(64 + 22 * 2, 30)); // cell 16, red
    QApplication::processEvents();
    const QImage seen = form->palet()->grab().toImage();
    // The mask drops the alpha byte. (10, 10) is in the primary square, and (40, 35) where the
    // secondary one shows beside it.
    EXPECT_EQ(seen.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(seen.pixel(40, 35) & 0xFFFFFF, 0xFFFFFFu); // secondary still white
    EXPECT_EQ(seen.pixel(80, 10) & 0xFFFFFF, 0xF0F0F0u); // the panel shows through the gaps
}

TEST_F(Palette, ColourPickedOnTheCanvasShowsInTheSquares)
{
    tuval().SetRenk1(0x0000FF);
    // Calls the form's handler directly, with the canvas as sender, so no colour picking by mouse
    // is needed.
    form->TuvalRenkAlindi(form->tuval());
    QApplication::processEvents();
    EXPECT_EQ(form->palet()->grab().toImage().pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
}

// ---- double click ---------------------------------------------------------------------------

// What a widget receives for a double click: press, release, double click, release.
void doubleClick(QWidget* widget, Qt::MouseButton button, QPoint at)
{
    // This first press acts as a plain click, so a cell is chosen, or the colours exchanged,
    // before the double click arrives.
    QTest::mousePress(widget, button, {}, at);
    QTest::mouseRelease(widget, button, {}, at);
    // Built by hand so that exactly one double click event follows the first click, at the same
    // point and with the same button.
    QMouseEvent second(
        QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), button, button, {});
    QApplication::sendEvent(widget, &second);
    QTest::mouseRelease(widget, button, {}, at);
}

TEST_F(Palette, DoubleClickOnACellEditsThatColourAndKeepsTheChoice)
{
    // Queued first, because the dialog is answered while the double click is being handled.
    dialogs->answerChooseColor(0x336699);
    doubleClick(form->palet(), Qt::LeftButton, QPoint(65 + 22 * 4, 5)); // cell 4
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked()[0].kind, DialogKind::ChooseColor);
    // The first press made cell 4 the primary colour, (153 - 60) / 22 = 4, and the dialog starts
    // from it. The answer then replaces the primary colour.
    EXPECT_EQ(dialogs->asked()[0].color, PALET_RENKLERI[4]);
    EXPECT_EQ(tuval().Renk1(), 0x336699);
}

TEST_F(Palette, CancelledColourDialogChangesNothing)
{
    tuval().SetRenk1(0x445566);
    dialogs->cancelChooseColor();
    // In the gap the first press chooses nothing, so the dialog starts from the primary colour set
    // above.
    doubleClick(form->palet(), Qt::LeftButton, QPoint(55, 5)); // between squares and cells
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked()[0].color, 0x445566);
    EXPECT_EQ(tuval().Renk1(), 0x445566);
}

TEST_F(Palette, RightDoubleClickExchangesTwiceAndOpensNoDialog)
{
    tuval().SetRenk1(0x111111);
    tuval().SetRenk2(0x222222);
    // The press and the double click each count as a press on the squares, so the colours end
    // where they began.
    doubleClick(form->palet(), Qt::RightButton, QPoint(20, 20));
    EXPECT_TRUE(dialogs->asked().empty());
    EXPECT_EQ(tuval().Renk1(), 0x111111); // exchanged twice
    EXPECT_EQ(tuval().Renk2(), 0x222222);
}

// ---- status bar and caption -----------------------------------------------------------------

struct Pointer {
    const char* name;
    int zoom;
    QPoint control; // canvas control pixels
    // Expected text of panel 0; empty when the pointer is outside the image.
    const char* text;
};

void PrintTo(const Pointer& value, std::ostream* os) { *os << value.name; }

class StatusPointer : public ShownForm, public ::testing::WithParamInterface<Pointer> { };

TEST_P(StatusPointer, PanelZeroShowsThePixelInsideTheImageOnly)
{
    tuval().SetZum(GetParam().zoom);
    // Called on the canvas directly, which allows positions outside the control, such as x = -3.
    tuval().MouseMove(0, GetParam().control.x(), GetParam().control.y());
    EXPECT_EQ(panel(0), GetParam().text);
    EXPECT_EQ(panel(2), QString("%") + QString::number(GetParam().zoom * 100));
}

// The image is 800 by 600. Control pixels are divided by the zoom and rounded down: at zoom 2,
// (21, 41) is pixel (10, 20), and at 16 the last control pixel, 12799, is 799.
INSTANTIATE_TEST_SUITE_P(Points, StatusPointer,
    ::testing::Values(Pointer { "origin", 1, { 0, 0 }, "0, 0" },
        Pointer { "inside", 1, { 10, 20 }, "10, 20" },
        Pointer { "last_pixel", 1, { 799, 599 }, "799, 599" },
        Pointer { "one_past_right", 1, { 800, 5 }, "" },
        Pointer { "one_past_bottom", 1, { 5, 600 }, "" },
        Pointer { "negative_during_drag", 1, { -3, 5 }, "" },
        Pointer { "zoom_2", 2, { 21, 41 }, "10, 20" },
        Pointer { "zoom_16_last", 16, { 799 * 16 + 15, 599 * 16 + 15 }, "799, 599" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Palette, PanelZeroKeepsTheLastPositionUntilThePointerLeavesTheImage)
{
    tuval().MouseMove(0, 30, 40);
    // Blanked so that the check below can pass only if SetZum itself writes the panel again.
    form->durumPaneli(2)->setText("");
    tuval().SetZum(4); // fires OnImlec again with the old position
    EXPECT_EQ(panel(2), "%400");
    // The pointer has not moved, so the image position reported before the zoom stays, though at
    // zoom 4 that control point lies over another pixel.
    EXPECT_EQ(panel(0), "30, 40");
}

TEST_F(Palette, CaptionAndPanelsFollowTheDocument)
{
    EXPECT_EQ(form->windowTitle(), "Adsız - Vodra");
    // A stroke with the tool the window starts with, no button having been clicked.
    tuval().MouseDown(mbLeft, 0, 5, 5);
    tuval().MouseMove(ssLeft, 25, 5);
    EXPECT_EQ(form->windowTitle(), "Adsız - Vodra"); // the mark comes with the release
    tuval().MouseUp(mbLeft, 0, 25, 5);
    EXPECT_EQ(form->windowTitle(), "*Adsız - Vodra");
    // A new blank image clears the modified mark and updates the size panel.
    tuval().YeniBos(640, 480);
    EXPECT_EQ(form->windowTitle(), "Adsız - Vodra");
    EXPECT_EQ(panel(1), "640 × 480 piksel");
    EXPECT_EQ(panel(3), "");
}

TEST_F(Palette, CaptionNamesTheOpenedFileWithoutItsFolder)
{
    QTemporaryDir dir;
    QImage picture(12, 7, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // A space and a letter outside ASCII, to check that the name reaches the caption unchanged.
    const QString path = dir.path() + "/deniz kenarı.png";
    ASSERT_TRUE(picture.save(path, "PNG"));
    form->DosyaAc(path);
    EXPECT_EQ(form->windowTitle(), "deniz kenarı.png - Vodra");
    EXPECT_EQ(panel(1), "12 × 7 piksel");
    tuval().MouseDown(mbLeft, 0, 1, 1);
    // A press and release without movement already counts as an edit, so the star appears.
    tuval().MouseUp(mbLeft, 0, 1, 1);
    EXPECT_EQ(form->windowTitle(), "*deniz kenarı.png - Vodra");
}

TEST_F(Palette, ZoomShowsAsAPercentage)
{
    for (int zoom : { 1, 2, 8, 16 }) {
        tuval().SetZum(zoom);
        form->DurumGuncelle();
        EXPECT_EQ(panel(2), QString("%") + QString::number(zoom * 100));
    }
    // A literal text for the last zoom, 16 * 100, with the percent sign in front, independent of
    // the formula in the loop.
    EXPECT_EQ(panel(2), "%1600");
}

} // namespace
