// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas document: construction, zoom, new and adopted images, operations, undo and redo,
// the history's memory budget and the mapping of control points to image pixels.
#include "canvas_fixture.h"

namespace {

// Drives a canvas through simulated mouse input and direct calls, then checks its pixels, sizes,
// selection and history. checkState compares the undo and redo step counts, the modified flag and
// the events fired since the counters were last cleared; a check also starts the next count at
// zero, so expected events belong to one interval. Fields left out of its initializer count as
// zero or false, and the named ones must keep their declared order. HistoryTest works on a 40 x 10
// image, and MappingTest sends a table of points through mouse moves.
constexpr TColor R1 = clRed;
// A painted dot shows red, the hole left by a lifted selection shows blue, and untouched image
// stays white, so one pixel tells which step it comes from.
constexpr TColor R2 = clBlue;

class HistoryTest : public CanvasTest {
protected:
    void SetUp() override
    {
        start(40, 10);
        tuval.SetRenk1(R1);
        tuval.SetRenk2(R2);
    }
    // Presses and releases without a move between: one undo step, one degisim and one imlec event,
    // which the counts below rely on. At zoom 1 the coordinates are image pixels, and with the
    // fixed default row the tests tell their clicks apart by column.
    void click(int x, int y = 1)
    {
        press(x, y);
        release(x, y);
    }
};

TEST_F(CanvasTest, StartsWithAWhite800By600DocumentAndTheDefaults)
{
    // A canvas built here, before any start() call, shows the constructor's own values.
    TVodraTuval fresh;
    EXPECT_EQ(fresh.Vodra().Width(), 800);
    EXPECT_EQ(fresh.Vodra().Height(), 600);
    EXPECT_EQ(fresh.Vodra().PixelFormat(), pf32bit);
    EXPECT_EQ(PikselRengi(fresh.Vodra(), 0, 0), clWhite);
    EXPECT_EQ(PikselRengi(fresh.Vodra(), 799, 599), clWhite);
    EXPECT_EQ(fresh.width(), 800);
    EXPECT_EQ(fresh.height(), 600);
    EXPECT_EQ(fresh.Zum(), 1);
    EXPECT_EQ(fresh.Arac(), arKalem);
    EXPECT_EQ(fresh.Renk1(), clBlack);
    EXPECT_EQ(fresh.Renk2(), clWhite);
    EXPECT_EQ(fresh.Kalinlik(), 2);
    EXPECT_EQ(fresh.SekilKipi(), skCerceve);
    EXPECT_EQ(fresh.YaziTipi().Name, "Tahoma");
    EXPECT_EQ(fresh.YaziTipi().Size, 16);
    EXPECT_FALSE(fresh.DegistiMi());
    EXPECT_FALSE(fresh.GeriAlinabilir());
    EXPECT_FALSE(fresh.Yinelenebilir());
    EXPECT_FALSE(fresh.SecimVar());
    EXPECT_EQ(fresh.SecimBmp(), nullptr);
    EXPECT_EQ(fresh.Onizleme(), nullptr);
    EXPECT_EQ(fresh.Imlec(), (TPoint { -1, -1 }));
    // An opaque widget promises Qt to paint all its pixels itself, and static contents let Qt
    // repaint only the newly exposed part when the widget grows.
    EXPECT_TRUE(fresh.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(fresh.testAttribute(Qt::WA_StaticContents));
    // Without tracking, Qt delivers moves only while a button is down, and the reported position
    // would not follow a hovering mouse.
    EXPECT_TRUE(fresh.hasMouseTracking());
    // Tests the bit, so a wider policy that includes focus by click passes too.
    EXPECT_NE(fresh.focusPolicy() & Qt::ClickFocus, 0);
}

TEST_F(CanvasTest, ZoomIsClampedAndOnlyARealChangeResizesAndFires)
{
    start(30, 20);
    struct Step {
        int write;
        int zoom;
        int fired;
    };
    // The order matters, because a write is judged against the zoom left by the row before it: 0
    // clamps to 1, which is already set, and fires nothing, while -5 clamps to the same 1 but
    // comes after 16 and fires once.
    const Step steps[] = { { 0, 1, 0 }, { 1, 1, 0 }, { 3, 3, 1 }, { 3, 3, 0 }, { 100, 16, 1 },
        { 16, 16, 0 }, { -5, 1, 1 } };
    for (const Step& s : steps) {
        tuval.SetZum(s.write);
        EXPECT_EQ(tuval.Zum(), s.zoom) << "wrote " << s.write;
        checkState({ .imlec = s.fired }, "zoom " + std::to_string(s.write));
    }
}

TEST_F(CanvasTest, YeniBosMakesAWhiteImageAtLeastOnePixelAndForgetsTheHistory)
{
    start(10, 10);
    tuval.SetRenk1(R1);
    // The dot gives the document an undo step and the modified flag, so that finding neither at
    // the end is the work of YeniBos.
    press(3, 3);
    release(3, 3);
    tuval.SetZum(2);
    // Drops the events of the click and the zoom change; the single degisim expected below is then
    // YeniBos's own.
    resetCounters();
    tuval.YeniBos(0, 5);
    EXPECT_EQ(tuval.Vodra().Width(), 1);
    EXPECT_EQ(tuval.Vodra().Height(), 5);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(PikselRengi(tuval.Vodra(), 0, y), clWhite);
    checkState({ .degisim = 1 });
}

TEST_F(CanvasTest, ResmiAtaAdoptsA24BitImageAs32Bit)
{
    start(10, 10);
    press(2, 2);
    release(2, 2);
    resetCounters();
    auto image = std::make_unique<TBitmap>();
    image->SetPixelFormat(pf24bit);
    image->SetSize(3, 2);
    // A 24-bit row holds three bytes a pixel in the order blue, green, red: pixel 2 starts at byte
    // 6 and its red is byte 8.
    image->ScanLine(1)[3 * 2 + 2] = 0xC0; // pixel (2, 1): red 0xC0
    // Taken before the move, which leaves the unique_ptr null.
    TBitmap* raw = image.get();
    tuval.ResmiAta(std::move(image));
    EXPECT_EQ(&tuval.Vodra(), raw) << "adopted, not copied";
    EXPECT_EQ(tuval.Vodra().PixelFormat(), pf32bit);
    EXPECT_EQ(tuval.Vodra().Width(), 3);
    // TColor keeps red in its lowest byte, so the value survives the conversion as 0x0000C0.
    EXPECT_EQ(PikselRengi(tuval.Vodra(), 2, 1), 0x0000C0);
    checkState({ .degisim = 1 });
}

TEST_F(HistoryTest, ThirtyOneChangesKeepThirtyUndoSteps)
{
    // The clicks go to columns 0 to 30. The history holds 30 steps, so the last click pushes out
    // the step of column 0.
    for (int i = 0; i < 31; ++i)
        click(i);
    checkState({ .undo = 30, .modified = true, .degisim = 31, .imlec = 31 });
    for (int i = 0; i < 30; ++i)
        tuval.GeriAl();
    checkState({ .undo = 0, .redo = 30, .modified = true, .degisim = 30 });
    EXPECT_EQ(at(0, 1), R1) << "the state before the first change is gone";
    EXPECT_EQ(at(1, 1), clWhite);
    tuval.GeriAl();
    checkState({ .undo = 0, .redo = 30, .modified = true }, "nothing left to undo: no event");
}

TEST_F(HistoryTest, AChangeAfterUndoLeavesNothingToRedo)
{
    click(1);
    click(2);
    tuval.GeriAl();
    // The three degisim events are two clicks and the undo; an undo moves no mouse, so imlec stays
    // at two.
    checkState({ .undo = 1, .redo = 1, .modified = true, .degisim = 3, .imlec = 2 });
    // The step of column 2 leaves the redo list for good, and the undo list now holds columns 1
    // and 3.
    click(3);
    checkState({ .undo = 2, .redo = 0, .modified = true, .degisim = 1, .imlec = 1 });
    tuval.Yinele();
    checkState(
        { .undo = 2, .redo = 0, .modified = true }, "redo with nothing to redo fires nothing");
}

TEST_F(HistoryTest, UndoUndoRedoLeavesOneRedoStep)
{
    click(1);
    click(2);
    tuval.GeriAl();
    tuval.GeriAl();
    EXPECT_EQ(at(1, 1), clWhite);
    // Redo takes the step that was undone last, so column 1 comes back before column 2.
    tuval.Yinele();
    EXPECT_EQ(at(1, 1), R1);
    EXPECT_EQ(at(2, 1), clWhite);
    checkState({ .undo = 1, .redo = 1, .modified = true, .degisim = 5, .imlec = 2 });
}

// A stroke keeps only what it changed and its undo and redo put those pixels back into the same
// bitmap; a replacement's undo and redo exchange the very bitmaps, copying nothing.
TEST_F(HistoryTest, UndoAndRedoChangeNoMoreThanTheStepKept)
{
    const TBitmap* before = &tuval.Vodra();
    click(1);
    EXPECT_EQ(&tuval.Vodra(), before) << "a stroke paints the document itself";
    tuval.GeriAl();
    EXPECT_EQ(&tuval.Vodra(), before);
    EXPECT_EQ(at(1, 1), clWhite);
    tuval.Yinele();
    EXPECT_EQ(&tuval.Vodra(), before);
    EXPECT_EQ(at(1, 1), R1);

    auto replacement = BosBitmap(10, 20, clGreen);
    // Ownership passes to the canvas below, so the address is noted first. The history keeps the
    // displaced bitmap alive, which lets undo hand back the same object.
    const TBitmap* replaced = replacement.get();
    tuval.ResmiDegistir(std::move(replacement));
    EXPECT_EQ(&tuval.Vodra(), replaced);
    tuval.GeriAl();
    EXPECT_EQ(&tuval.Vodra(), before) << "undo brings back the very same bitmap";
    tuval.Yinele();
    EXPECT_EQ(&tuval.Vodra(), replaced) << "and so does redo";
}

TEST_F(HistoryTest, UndoWithAFloatingSelectionStampsItFirst)
{
    click(3, 3); // a red dot inside the area to lift
    tuval.SetArac(arSecim);
    drag(2, 2, 6, 6); // marked (2, 2)-(6, 6)
    resetCounters();
    // The first drag only marks; this one starts inside the mark and so lifts the pixels, taking
    // the dot from column 3 to column 23. Marking adds no undo step, so the two counted below are
    // the click and the lift.
    drag(3, 3, 23, 3); // lift and move 20 to the right
    ASSERT_NE(tuval.SecimBmp(), nullptr);
    EXPECT_EQ(tuval.Secim(), (TRect { 22, 2, 26, 6 }));
    EXPECT_EQ(at(3, 3), R2) << "the hole";
    checkState({ .undo = 2, .modified = true, .degisim = 1, .imlec = 1 });

    // The stamp adds an event but no undo step, and the undo then takes back the lift. Because the
    // stamp comes first, its pixels belong to the state that redo restores.
    tuval.GeriAl();
    EXPECT_EQ(tuval.SecimBmp(), nullptr);
    EXPECT_FALSE(tuval.SecimVar());
    EXPECT_EQ(at(3, 3), R1) << "back before the lift";
    EXPECT_EQ(at(23, 3), clWhite);
    checkState({ .undo = 1, .redo = 1, .modified = true, .degisim = 2 }, "stamp, then undo");

    tuval.Yinele();
    EXPECT_EQ(at(23, 3), R1) << "the redone image holds the stamped pixels";
    EXPECT_EQ(at(3, 3), R2);
    EXPECT_EQ(tuval.SecimBmp(), nullptr);
    checkState({ .undo = 2, .redo = 0, .modified = true, .degisim = 1 });
}

TEST_F(HistoryTest, RedoKeepsTheSelectionAndUndoClearsIt)
{
    click(1);
    tuval.GeriAl();
    // Selected after the undo, since an undo would clear the selection and leave redo nothing to
    // keep.
    tuval.TumunuSec();
    const TRect all { 0, 0, 40, 10 };
    tuval.Yinele();
    EXPECT_EQ(tuval.Secim(), all);
    tuval.GeriAl();
    EXPECT_FALSE(tuval.SecimVar());
}

TEST_F(HistoryTest, UndoingAReplacementRestoresTheSizeOfImageAndWidget)
{
    tuval.SetZum(2);
    resetCounters();
    tuval.ResmiDegistir(BosBitmap(10, 20, clGreen));
    EXPECT_EQ(tuval.Vodra().Width(), 10);
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
    // The widget measures the image times the zoom: 10 x 20 at zoom 2 gives 20 x 40, and the 40 x
    // 10 image brought back by undo gives 80 x 20.
    EXPECT_EQ(tuval.size(), QSize(20, 40));
    tuval.GeriAl();
    EXPECT_EQ(tuval.Vodra().Width(), 40);
    EXPECT_EQ(tuval.size(), QSize(80, 20));
    checkState({ .undo = 0, .redo = 1, .modified = true, .degisim = 1 });
    tuval.Yinele();
    EXPECT_EQ(tuval.size(), QSize(20, 40));
    checkState({ .undo = 1, .redo = 0, .modified = true, .degisim = 1 });
}

TEST_F(HistoryTest, IslemUygulaStampsRecordsAndAppliesInPlace)
{
    tuval.SetRenk1(R1);
    click(0, 0);
    tuval.SetArac(arSecim);
    drag(0, 0, 2, 2);
    drag(1, 1, 11, 1); // float (0, 0)-(2, 2) to (10, 0)
    resetCounters();
    int calls = 0;
    // The step is recorded after the stamp and before the callback changes the bitmap, so undo
    // leads to the stamped image and not to the hole without its pixels. The three steps counted
    // below are the click, the lift and this operation.
    tuval.IslemUygula([&](TBitmap& b) {
        ++calls;
        EXPECT_EQ(&b, &tuval.Vodra());
        EXPECT_EQ(PikselRengi(b, 10, 0), R1) << "the floating pixels are stamped first";
        b.Canvas().SetPixel(39, 9, clGreen);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(at(39, 9), clGreen);
    EXPECT_EQ(tuval.SecimBmp(), nullptr);
    EXPECT_EQ(tuval.Secim(), (TRect { 10, 0, 12, 2 })) << "the rectangle stays";
    checkState({ .undo = 3, .modified = true, .degisim = 2 }, "stamp and change");
    tuval.GeriAl();
    EXPECT_EQ(at(39, 9), clWhite);
    EXPECT_EQ(at(10, 0), R1) << "undo returns to the stamped image";
}

TEST_F(HistoryTest, ModifiedFlagSurvivesUndoAndIsClearedByItsOwner)
{
    click(1);
    tuval.GeriAl();
    EXPECT_TRUE(tuval.DegistiMi());
    // Clearing the flag fires nothing and leaves the redo step alone: the two degisim events are
    // the click and the undo.
    tuval.SetDegistiMi(false);
    checkState({ .undo = 0, .redo = 1, .modified = false, .degisim = 2, .imlec = 1 });
}

// ---- memory budget -----------------------------------------------------------------------------

TEST_F(HistoryTest, BudgetDropsTheOldestSnapshotsButKeepsTheNewest)
{
    const std::size_t snapshot = tuval.Vodra().ByteSize();
    // Multiplying before dividing keeps the half: two and a half images have room for two of the
    // clicks' steps but not for a third.
    tuval.setHistoryBudget(snapshot * 5 / 2);
    EXPECT_EQ(tuval.historyBudget(), snapshot * 5 / 2);
    for (int i = 0; i < 5; ++i)
        click(i);
    checkState({ .undo = 2, .modified = true, .degisim = 5, .imlec = 5 });
    // Of the clicks in columns 0 to 4 only the last two can be undone, so the dots up to column 2
    // remain.
    tuval.GeriAl();
    tuval.GeriAl();
    EXPECT_EQ(at(2, 1), R1) << "the two newest snapshots are what is left";
    EXPECT_EQ(at(3, 1), clWhite);
    checkState(
        { .undo = 0, .redo = 2, .modified = true, .degisim = 2 }, "both lists within budget");
    click(10);
    checkState({ .undo = 1, .redo = 0, .modified = true, .degisim = 1, .imlec = 1 });

    tuval.setHistoryBudget(1); // smaller than one snapshot
    checkState({ .undo = 1, .modified = true }, "the newest always stays");
    // Any step is larger than a budget of one byte, so the newer click drives out the older one's
    // step, and a single undo leads from column 12 back to column 11.
    click(11);
    click(12);
    checkState({ .undo = 1, .modified = true, .degisim = 2, .imlec = 2 });
    tuval.GeriAl();
    EXPECT_EQ(at(12, 1), clWhite);
    EXPECT_EQ(at(11, 1), R1);
    checkState({ .undo = 0, .redo = 1, .modified = true, .degisim = 1 });
}

TEST_F(HistoryTest, BudgetCountsBothListsWhenUndoAndRedoChangeWhatIsHeld)
{
    const std::size_t small = tuval.Vodra().ByteSize(); // 40 x 10
    // Exactly enough for the undo list built next: the steps of two clicks and the 40 x 10 image
    // that the replacement sets aside.
    tuval.setHistoryBudget(small * 3);
    click(1);
    click(2);
    tuval.ResmiDegistir(BosBitmap(40, 20, clWhite)); // twice as large
    checkState({ .undo = 3, .modified = true, .degisim = 3, .imlec = 2 });
    tuval.GeriAl(); // the large image moves to the redo list: 2 small + 1 large > budget
    // Two click steps and the large image make 2 + 2 = 4 small sizes against a budget of 3, so the
    // oldest undo step goes, although the redo list caused the growth.
    checkState({ .undo = 1, .redo = 1, .modified = true, .degisim = 1 });
    tuval.GeriAl();
    EXPECT_EQ(at(1, 1), R1) << "the blank state was dropped to make room";
    EXPECT_EQ(at(2, 1), clWhite);
    // The redo list now holds the second click and the large image, 1 + 2 = 3 small sizes, so
    // nothing more was dropped and both steps can be redone.
    tuval.Yinele();
    tuval.Yinele();
    EXPECT_EQ(tuval.Vodra().Height(), 20);
    checkState({ .undo = 2, .redo = 0, .modified = true, .degisim = 3 });
}

// ---- control points to image pixels ------------------------------------------------------------

struct MappingCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores; that is why minus is spelled out.
    const char* name;
    int zoom;
    QPoint control;
    TPoint image;
};

class MappingTest : public CanvasTest, public ::testing::WithParamInterface<MappingCase> { };

// Truncating division would send controls -3 to 3 at zoom 4 all to pixel 0, nearly twice its
// width. Rounding down keeps blocks equal on both sides of zero: -5 / 4 gives -2.
TEST_P(MappingTest, MovesMapByFloorDivision)
{
    const MappingCase& c = GetParam();
    start(10, 10);
    tuval.SetZum(c.zoom);
    // A real zoom change fires imlec itself and would be counted with the move.
    resetCounters();
    move(c.control.x(), c.control.y());
    EXPECT_EQ(tuval.Imlec(), c.image);
    checkState({ .imlec = 1 });
}

// The position is not clamped to the image: 200 / 16 gives column 12, although the image has only
// 10 columns.
const MappingCase mappingCases[] = {
    { "zoom4_minus1_0", 4, { -1, 0 }, { -1, 0 } },
    { "zoom4_minus4_minus5", 4, { -4, -5 }, { -1, -2 } },
    { "zoom4_7_9", 4, { 7, 9 }, { 1, 2 } },
    { "zoom4_8_8", 4, { 8, 8 }, { 2, 2 } },
    { "zoom1_identity", 1, { 7, 9 }, { 7, 9 } },
    { "zoom1_negative", 1, { -3, 2 }, { -3, 2 } },
    { "zoom16_past_the_edge", 16, { 200, 15 }, { 12, 0 } },
};

INSTANTIATE_TEST_SUITE_P(Points, MappingTest, ::testing::ValuesIn(mappingCases),
    [](const ::testing::TestParamInfo<MappingCase>& info) { return std::string(info.param.name); });

} // namespace
