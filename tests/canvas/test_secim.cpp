// SPDX-License-Identifier: GPL-3.0-or-later
// The selection: rubber band, lifting and moving, the selection commands and the clipboard
// (the real one of this process).
#include "canvas_fixture.h"

#include "platform_clipboard.h"

#include <functional>

#include <QClipboard>
#include <QGuiApplication>

namespace {

// SetUp hands R1 and R2 to the canvas. The tests expect R2 wherever a lift, a cut or a delete
// empties pixels, and W in the area that a paste adds to the image.
constexpr TColor R1 = clRed;
constexpr TColor R2 = clBlue;
constexpr TColor W = clWhite;

// b holds the test pattern as it lies in an image from (originX, originY) on.
void expectPattern(const TBitmap& b, int originX, int originY)
{
    // The bitmap's own size bounds the scan, so one of the wrong size can still pass; tests that
    // care check Width and Height first. With origin (4, 4), pixel (2, 1) of b must have the
    // colour of pattern pixel (6, 5).
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (PikselRengi(b, x, y) != patternColor(originX + x, originY + y)) {
                // ASSERT_EQ returns from this helper alone, so the scan ends at the first bad
                // pixel while the calling test goes on.
                ASSERT_EQ(colorName(PikselRengi(b, x, y)),
                    colorName(patternColor(originX + x, originY + y)))
                    << "at " << x << ", " << y;
            }
}

// Most tests here start from a 40 x 30 image whose expected colour at each position can be
// computed, so a moved pixel can be traced to where it came from. Zoom stays at 1 unless a test
// sets it, so the mouse positions are image pixels.
class SelectionTest : public CanvasTest {
protected:
    void SetUp() override
    {
        start(patternBitmap(40, 30));
        tuval.SetRenk1(R1);
        tuval.SetRenk2(R2);
        tuval.SetArac(arSecim);
    }
    // A rubber band from (r.Left, r.Top) to (r.Right, r.Bottom), then the counters reset.
    void mark(const TRect& r)
    {
        // r must lie inside the image with its corners in order, because the band is clamped:
        // asking for (30, 20)-(60, 50) would give (30, 20)-(40, 30) and fail the check below.
        drag(r.Left, r.Top, r.Right, r.Bottom);
        ASSERT_EQ(tuval.Secim(), r);
        // The band itself counts as one imlec event, which the tests after mark must not see. The
        // reset leaves the undo depth as it is.
        resetCounters();
    }
    // Presses inside the selection at p and drags it by (dx, dy).
    void moveSelection(TPoint p, int dx, int dy, Qt::KeyboardModifiers mods = {})
    {
        // p must lie inside the current selection; a press outside would stamp floating pixels and
        // start a new band. On a marked selection the press lifts the pixels, on a floating one it
        // just takes hold. The rectangle shifts as far as the mouse: (4, 4)-(10, 8) dragged by (3,
        // 2) becomes (7, 6)-(13, 10).
        press(p.X, p.Y, Qt::LeftButton, mods);
        move(p.X + dx, p.Y + dy, mods);
        release(p.X + dx, p.Y + dy, Qt::LeftButton, mods);
    }
};

TEST_F(SelectionTest, RubberBandPastTheBottomRightTakesTheLastColumnAndRow)
{
    drag(30, 20, 60, 50);
    EXPECT_EQ(tuval.Secim(), (TRect { 30, 20, 40, 30 }));
    checkState({ .imlec = 1 });
}

struct RubberBandCase {
    const char* name;
    QPoint from, to; // control pixels at zoom 1 on the 40 x 30 image
    TRect secim;
};

// The expected rectangles have each end clamped to the image and the two ends in order. From (50,
// 40) to (20, 10) the anchor counts as (40, 30), giving (20, 10)-(40, 30); from (10, 20) to (3,
// 99) the rows end at 30, giving (3, 20)-(10, 30).
const RubberBandCase rubberBandCases[] = {
    { "past_the_top_left", { 10, 10 }, { -5, -7 }, { 0, 0, 10, 10 } },
    { "past_the_right_only", { 30, 5 }, { 70, 12 }, { 30, 5, 40, 12 } },
    { "upward_past_the_bottom", { 10, 20 }, { 3, 99 }, { 3, 20, 10, 30 } },
    { "anchored_off_the_top_left", { -5, -5 }, { 10, 10 }, { 0, 0, 10, 10 } },
    { "anchored_off_the_bottom_right", { 50, 40 }, { 20, 10 }, { 20, 10, 40, 30 } },
    { "along_one_row_is_empty", { 5, 5 }, { 15, 5 }, { 5, 5, 15, 5 } },
};

class RubberBandTest : public SelectionTest,
                       public ::testing::WithParamInterface<RubberBandCase> { };

TEST_P(RubberBandTest, BothEndsAreClampedToTheImageEdges)
{
    const RubberBandCase& c = GetParam();
    drag(c.from.x(), c.from.y(), c.to.x(), c.to.y());
    EXPECT_EQ(tuval.Secim(), c.secim);
    // Along one row the rectangle is (5, 5)-(15, 5): Secim still returns it, but its height of 0
    // means there is no selection.
    EXPECT_EQ(tuval.SecimVar(), !c.secim.IsEmpty());
    EXPECT_EQ(tuval.SecimBmp(), nullptr);
    checkState({ .imlec = 1 }, "a rubber band changes no pixels");
}

INSTANTIATE_TEST_SUITE_P(Drags, RubberBandTest, ::testing::ValuesIn(rubberBandCases),
    [](const ::testing::TestParamInfo<RubberBandCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(SelectionTest, RubberBandAtZoomTwoSelectsImagePixels)
{
    tuval.SetZum(2);
    resetCounters();
    // Control positions are halved and rounded down: 7 / 2 = 3 and 9 / 2 = 4, while 16 and 28
    // divide evenly into 8 and 14.
    drag(7, 9, 16, 28); // image (3, 4) to (8, 14)
    EXPECT_EQ(tuval.Secim(), (TRect { 3, 4, 8, 14 }));
    checkState({ .imlec = 1 });
}

TEST_F(SelectionTest, ClickOutsideTheSelectionLeavesNone)
{
    mark({ 2, 2, 6, 6 });
    press(20, 20);
    release(20, 20);
    EXPECT_FALSE(tuval.SecimVar());
    checkState({});
}

struct LiftCase {
    const char* name;
    Qt::KeyboardModifiers mods;
    bool hole;
};

class LiftTest : public SelectionTest, public ::testing::WithParamInterface<LiftCase> { };

TEST_P(LiftTest, PressInsideLiftsWithOneSnapshotAndTheReleaseReports)
{
    const LiftCase& c = GetParam();
    mark({ 4, 4, 10, 8 });
    press(5, 5, Qt::LeftButton, c.mods);
    ASSERT_NE(tuval.SecimBmp(), nullptr);
    expectPattern(*tuval.SecimBmp(), 4, 4);
    EXPECT_COLOR(at(4, 4), c.hole ? R2 : patternColor(4, 4));
    EXPECT_COLOR(at(9, 7), c.hole ? R2 : patternColor(9, 7));
    EXPECT_COLOR(at(10, 8), patternColor(10, 8));
    // The snapshot is taken at the press, while the modified flag and the degisim event wait for
    // the release, which raises them even when the mouse did not move.
    checkState({ .undo = 1, .modified = false }, "pressed");
    release(5, 5, Qt::LeftButton, c.mods);
    checkState({ .undo = 1, .modified = true, .degisim = 1 }, "released without moving");
    EXPECT_EQ(tuval.Secim(), (TRect { 4, 4, 10, 8 }));
}

const LiftCase liftCases[] = {
    { "plain_leaves_a_hole", Qt::NoModifier, true },
    { "ctrl_keeps_the_pixels", Qt::ControlModifier, false },
};

INSTANTIATE_TEST_SUITE_P(Modifiers, LiftTest, ::testing::ValuesIn(liftCases),
    [](const ::testing::TestParamInfo<LiftCase>& info) { return std::string(info.param.name); });

TEST_F(SelectionTest, MovingAFloatingSelectionRecordsNoNewSnapshot)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, 3, 2);
    checkState({ .undo = 1, .modified = true, .degisim = 1, .imlec = 1 });
    const TBitmap* floating = tuval.SecimBmp();
    // (8, 7) lies inside the moved rectangle (7, 6)-(13, 10), so this press takes hold of the
    // floating pixels again instead of stamping them. Moving by (-1, 10) gives (6, 16)-(12, 20).
    moveSelection({ 8, 7 }, -1, 10);
    EXPECT_EQ(tuval.SecimBmp(), floating) << "still the same lifted pixels";
    EXPECT_EQ(tuval.Secim(), (TRect { 6, 16, 12, 20 }));
    checkState({ .undo = 1, .modified = true, .degisim = 1, .imlec = 1 });
    EXPECT_COLOR(at(6, 16), patternColor(6, 16)) << "the document waits for the stamp";
}

TEST_F(SelectionTest, FloatingSelectionDraggedOffTheImageStampsNothingThere)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, -40, 0); // wholly left of the image
    // A floating selection is not clamped as a band is: 4 - 40 = -36 and 10 - 40 = -30.
    EXPECT_EQ(tuval.Secim(), (TRect { -36, 4, -30, 8 }));
    resetCounters();
    press(20, 20); // outside: stamp, then a new rubber band
    EXPECT_EQ(tuval.SecimBmp(), nullptr);
    EXPECT_FALSE(tuval.SecimVar());
    move(25, 25);
    release(25, 25);
    EXPECT_EQ(tuval.Secim(), (TRect { 20, 20, 25, 25 }));
    for (int x = 0; x < 40; ++x)
        EXPECT_COLOR(at(x, 5), x >= 4 && x < 10 ? R2 : patternColor(x, 5));
    // The stamp adds no undo step, since the one from the lift already covers it; its degisim and
    // the new band's imlec are the events counted here.
    checkState({ .undo = 1, .modified = true, .degisim = 1, .imlec = 1 });
}

TEST_F(SelectionTest, FloatingSelectionPartlyOffTheImageLandsWhereItOverlaps)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, 31, 0); // now (35, 4)-(41, 8)
    tuval.SecimiKaldir();
    // Moved by 31 columns, image column 35 gets source column 4 and column 39 gets source column
    // 8. Source column 9 would land on column 40, outside the image, and is dropped.
    EXPECT_COLOR(at(35, 4), patternColor(4, 4));
    EXPECT_COLOR(at(39, 7), patternColor(8, 7));
    EXPECT_FALSE(tuval.SecimVar());
}

// A marked selection left hanging over the right edge (a floating one stamped there) is cut to
// the image when it is lifted, by a press inside it or by a transform.
struct EdgeLiftCase {
    const char* name;
    bool byTransform; // else by a press inside
};

const EdgeLiftCase edgeLiftCases[] = { { "press_inside", false }, { "transform", true } };

class EdgeLiftTest : public SelectionTest, public ::testing::WithParamInterface<EdgeLiftCase> { };

TEST_P(EdgeLiftTest, LiftCutsTheSelectionToTheImage)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, 33, 0); // (37, 4)-(43, 8)
    // SecimiIsle stamps the pixels but leaves the area marked, and the rectangle keeps its
    // overhang; SecimiKaldir would clear the selection as well.
    tuval.SecimiIsle();
    ASSERT_EQ(tuval.Secim(), (TRect { 37, 4, 43, 8 }));
    resetCounters();
    if (GetParam().byTransform) {
        // A null result means that the bitmap handed in stays the floating one, here unchanged, so
        // both ways of lifting must end in the same state.
        tuval.SecimeDonustur([](TBitmap&) { return std::unique_ptr<TBitmap>(); });
    } else {
        press(38, 5);
        release(38, 5);
    }
    EXPECT_EQ(tuval.Secim(), (TRect { 37, 4, 40, 8 }));
    ASSERT_NE(tuval.SecimBmp(), nullptr);
    // The right edge is cut from 43 to 40, so 40 - 37 = 3 columns are left; the height of 4 is
    // untouched.
    EXPECT_EQ(tuval.SecimBmp()->Width(), 3);
    EXPECT_EQ(tuval.SecimBmp()->Height(), 4);
    expectPattern(*tuval.SecimBmp(), 4, 4); // the stamped columns 4 to 6 of the first lift
    EXPECT_COLOR(at(39, 7), R2);
    EXPECT_COLOR(at(36, 7), patternColor(36, 7));
    checkState({ .undo = 2, .modified = true, .degisim = 1 });
}

INSTANTIATE_TEST_SUITE_P(Lifts, EdgeLiftTest, ::testing::ValuesIn(edgeLiftCases),
    [](const ::testing::TestParamInfo<EdgeLiftCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(SelectionTest, SwitchingToolsDropsAMarkedSelectionWithoutAnEvent)
{
    mark({ 4, 4, 10, 8 });
    tuval.SetArac(arElips);
    // SetArac chooses the tool and AracDegisti then acts on the change, so the order matters:
    // called while the selection tool is still set, AracDegisti keeps the selection.
    tuval.AracDegisti();
    EXPECT_FALSE(tuval.SecimVar());
    EXPECT_EQ(tuval.Secim(), TRect {});
    checkState({}, "nothing floated, nothing changed");
}

TEST_F(SelectionTest, SelectAllThenDeleteFillsEverythingInOneStep)
{
    tuval.SetArac(arKalem);
    tuval.TumunuSec();
    EXPECT_EQ(tuval.Arac(), arSecim);
    EXPECT_EQ(tuval.Secim(), (TRect { 0, 0, 40, 30 }));
    tuval.SecimiSil();
    for (TPoint p : { TPoint { 0, 0 }, TPoint { 39, 29 }, TPoint { 17, 11 } })
        EXPECT_COLOR(at(p.X, p.Y), R2);
    EXPECT_FALSE(tuval.SecimVar());
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
    tuval.GeriAl();
    EXPECT_COLOR(at(17, 11), patternColor(17, 11));
}

TEST_F(SelectionTest, DeletingAFloatingSelectionDiscardsItWithoutASnapshot)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, 10, 0);
    resetCounters();
    tuval.SecimiSil();
    EXPECT_EQ(tuval.SecimBmp(), nullptr);
    EXPECT_FALSE(tuval.SecimVar());
    EXPECT_COLOR(at(5, 5), R2) << "the hole stays";
    // The floating pixels lay over (14, 4)-(20, 8) without being written, so discarding them
    // uncovers the untouched pattern.
    EXPECT_COLOR(at(15, 5), patternColor(15, 5));
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
}

TEST_F(SelectionTest, CutOfAFloatingSelectionPutsItsPixelsOnTheClipboard)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, 10, 0);
    resetCounters();
    tuval.Kes();
    const auto copied = clipboard().GetBitmap();
    ASSERT_EQ(copied->Width(), 6);
    ASSERT_EQ(copied->Height(), 4);
    // The rectangle was at (14, 4) when cut, but the pixels were lifted at (4, 4), and that is the
    // origin their pattern still has.
    expectPattern(*copied, 4, 4);
    EXPECT_EQ(tuval.SecimBmp(), nullptr);
    EXPECT_COLOR(at(5, 5), R2);
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
    tuval.GeriAl();
    EXPECT_COLOR(at(5, 5), patternColor(5, 5)) << "one undo returns to before the lift";
    checkState({ .undo = 0, .redo = 1, .modified = true, .degisim = 1 });
}

TEST_F(SelectionTest, CutOfAMarkedSelectionErasesItUndoably)
{
    mark({ 4, 4, 10, 8 });
    tuval.Kes();
    expectPattern(*clipboard().GetBitmap(), 4, 4);
    EXPECT_COLOR(at(4, 4), R2);
    // Without a lift there is no earlier step to rely on, so the cut of a marked area takes its
    // own snapshot.
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
}

TEST_F(SelectionTest, CopyOfAFloatingSelectionTakesAllOfItAndOfAMarkedOneOnlyTheImagePart)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, 31, 0); // (35, 4)-(41, 8), one column past the right edge
    resetCounters();
    tuval.Kopyala();
    auto floating = clipboard().GetBitmap();
    EXPECT_EQ(floating->Width(), 6);
    expectPattern(*floating, 4, 4);
    checkState({ .undo = 1, .modified = true }, "copy changes nothing");

    tuval.SecimiIsle(); // marked now, still hanging over the edge
    EXPECT_EQ(tuval.Secim(), (TRect { 35, 4, 41, 8 }));
    resetCounters();
    tuval.Kopyala();
    auto marked = clipboard().GetBitmap();
    // A marked area is read from the image, so column 40 does not count: 40 - 35 = 5. Those
    // columns hold the stamped source columns 4 to 8, hence the same pattern origin as before.
    EXPECT_EQ(marked->Width(), 5);
    EXPECT_EQ(marked->Height(), 4);
    expectPattern(*marked, 4, 4);
    checkState({ .undo = 1, .modified = true });
}

TEST_F(SelectionTest, CopyThenPasteFloatsTheSamePixelsAtTheTopLeft)
{
    mark({ 12, 10, 20, 15 });
    tuval.Kopyala();
    // AracDegisti is not called, so the selection is still marked when the paste comes, and the
    // paste itself has to bring arSecim back.
    tuval.SetArac(arKalem);
    tuval.Yapistir();
    ASSERT_NE(tuval.SecimBmp(), nullptr);
    EXPECT_EQ(tuval.Secim(), (TRect { 0, 0, 8, 5 }));
    EXPECT_EQ(tuval.Arac(), arSecim);
    expectPattern(*tuval.SecimBmp(), 12, 10);
    EXPECT_COLOR(at(0, 0), patternColor(0, 0)) << "the document waits for the stamp";
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
    tuval.SecimiKaldir();
    EXPECT_COLOR(at(0, 0), patternColor(12, 10));
    EXPECT_COLOR(at(7, 4), patternColor(19, 14));
}

struct PasteCase {
    const char* name;
    int w, h;
    int imageW, imageH;
};

class PasteTest : public CanvasTest, public ::testing::WithParamInterface<PasteCase> { };

TEST_P(PasteTest, PasteFloatsTheBitmapAndGrowsTheImageOnlyWhenNeeded)
{
    const PasteCase& c = GetParam();
    start(800, 600, clGreen);
    clipboard().SetBitmap(*patternBitmap(c.w, c.h));
    tuval.Yapistir();
    EXPECT_EQ(tuval.Vodra().Width(), c.imageW);
    EXPECT_EQ(tuval.Vodra().Height(), c.imageH);
    // The last pixel of the result is in the new area as soon as either side grew: at 900 x 10 it
    // is (899, 599), in the strip added on the right.
    const bool grows = c.imageW > 800 || c.imageH > 600;
    EXPECT_COLOR(at(c.imageW - 1, c.imageH - 1), grows ? W : clGreen) << "new area white";
    EXPECT_COLOR(at(799, 599), clGreen) << "the old image stays at the top left";
    EXPECT_COLOR(at(0, 0), clGreen) << "the document waits for the stamp";
    EXPECT_EQ(tuval.Secim(), (TRect { 0, 0, c.w, c.h }));
    EXPECT_EQ(tuval.Arac(), arSecim);
    ASSERT_NE(tuval.SecimBmp(), nullptr);
    expectPattern(*tuval.SecimBmp(), 0, 0);
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
    // One undo takes back both the growth and the floating bitmap, since the paste recorded them
    // as one step.
    tuval.GeriAl();
    EXPECT_EQ(tuval.Vodra().Width(), 800);
    EXPECT_EQ(tuval.Vodra().Height(), 600);
    EXPECT_EQ(tuval.SecimBmp(), nullptr);
    EXPECT_COLOR(at(0, 0), clGreen);
    checkState({ .undo = 0, .redo = 1, .modified = true, .degisim = 2 });
}

const PasteCase pasteCases[] = {
    { "larger_1000x700_grows", 1000, 700, 1000, 700 },
    { "wider_only_900x10", 900, 10, 900, 600 },
    { "smaller_100x50_keeps_the_size", 100, 50, 800, 600 },
};

INSTANTIATE_TEST_SUITE_P(Sizes, PasteTest, ::testing::ValuesIn(pasteCases),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

TEST_F(SelectionTest, PasteStampsAFloatingSelectionFirst)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, 20, 0);
    clipboard().SetBitmap(*BosBitmap(3, 3, clGreen));
    resetCounters();
    tuval.Yapistir();
    EXPECT_COLOR(at(24, 4), patternColor(4, 4)) << "stamped where it lay";
    EXPECT_EQ(tuval.Secim(), (TRect { 0, 0, 3, 3 }));
    // Two steps, the lift and the paste, and two degisim events, one for the stamp and one for the
    // paste.
    checkState({ .undo = 2, .modified = true, .degisim = 2 });
}

TEST_F(SelectionTest, PasteWithOnlyTextOnTheClipboardChangesNothing)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, 20, 0);
    const TBitmap* floating = tuval.SecimBmp();
    // Setting text replaces the clipboard's content, so a bitmap left by an earlier test is gone.
    // Yapistir has to find this out before it stamps, or the selection would be put down for a
    // paste that cannot happen.
    QGuiApplication::clipboard()->setText(QStringLiteral("yalnızca metin"));
    ASSERT_FALSE(clipboard().HasBitmap());
    resetCounters();
    tuval.Yapistir();
    EXPECT_EQ(tuval.SecimBmp(), floating) << "not even stamped";
    EXPECT_EQ(tuval.Secim(), (TRect { 24, 4, 30, 8 }));
    checkState({ .undo = 1, .modified = true });
}

// A clipboard whose owner vanished between the offer and the read, and that refuses copies.
class FailingClipboard : public Clipboard {
public:
    // Gets Yapistir past the question whether there is a bitmap, so that the failure comes at the
    // read.
    bool HasBitmap() override { return true; }
    void SetBitmap(const TBitmap&) override
    {
        throw PlatformError(ErrorKind::Unexpected, QStringLiteral("pano meşgul"));
    }
    std::unique_ptr<TBitmap> GetBitmap() override
    {
        throw PlatformError(ErrorKind::NoPictureOnClipboard, QStringLiteral("pano boşaldı"));
    }
};

class FailingClipboardTest : public SelectionTest {
protected:
    void SetUp() override
    {
        SelectionTest::SetUp();
        previous = setClipboard(std::make_unique<FailingClipboard>());
    }
    // The clipboard is shared by the whole process; without this the tests that run later would
    // meet the failing one.
    void TearDown() override { setClipboard(std::move(previous)); }
    std::unique_ptr<Clipboard> previous;
};

TEST_F(FailingClipboardTest, PasteThatCannotBeReadIsDroppedAfterTheStamp)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, 20, 0);
    resetCounters();
    tuval.Yapistir();
    EXPECT_EQ(tuval.SecimBmp(), nullptr) << "stamped before the read failed";
    EXPECT_COLOR(at(24, 4), patternColor(4, 4));
    EXPECT_EQ(tuval.Secim(), (TRect { 24, 4, 30, 8 }));
    checkState(
        { .undo = 1, .modified = true, .degisim = 1 }, "no snapshot, only the stamp's event");
}

TEST_F(FailingClipboardTest, CopyFailureReachesTheCallerAndChangesNothing)
{
    mark({ 4, 4, 10, 8 });
    EXPECT_THROW(tuval.Kopyala(), PlatformError);
    // A cut must copy first and erase afterwards; the other order would lose the pixels when the
    // clipboard refuses them.
    EXPECT_THROW(tuval.Kes(), PlatformError);
    EXPECT_EQ(tuval.Secim(), (TRect { 4, 4, 10, 8 })) << "a cut whose copy failed deletes nothing";
    EXPECT_COLOR(at(4, 4), patternColor(4, 4));
    checkState({});
}

TEST_F(SelectionTest, RotatingAFloatingSelectionTurnsItAboutItsTopLeft)
{
    start(40, 40);
    clipboard().SetBitmap(*patternBitmap(30, 10));
    tuval.Yapistir();
    moveSelection({ 1, 1 }, 5, 5);
    ASSERT_EQ(tuval.Secim(), (TRect { 5, 5, 35, 15 }));
    resetCounters();
    const TBitmap* before = tuval.SecimBmp();
    tuval.SecimeDonustur([&](TBitmap& b) {
        EXPECT_EQ(&b, before);
        // Returning a bitmap replaces the floating one. The top left stays put and the size
        // follows the new bitmap: 5 + 10 = 15 and 5 + 30 = 35.
        return Dondur90(b, true);
    });
    ASSERT_NE(tuval.SecimBmp(), nullptr);
    EXPECT_EQ(tuval.SecimBmp()->Width(), 10);
    EXPECT_EQ(tuval.SecimBmp()->Height(), 30);
    EXPECT_EQ(tuval.Secim(), (TRect { 5, 5, 15, 35 }));
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
}

TEST_F(SelectionTest, MirroringAMarkedSelectionLiftsItLeavingAHole)
{
    mark({ 4, 4, 10, 8 });
    tuval.SecimeDonustur([](TBitmap& b) {
        YatayCevir(b);
        return std::unique_ptr<TBitmap>();
    });
    ASSERT_NE(tuval.SecimBmp(), nullptr);
    // Mirrored within a width of 6, column 0 shows source column 9 and column 5 shows source
    // column 4; row 3 is still image row 7.
    EXPECT_COLOR(PikselRengi(*tuval.SecimBmp(), 0, 0), patternColor(9, 4));
    EXPECT_COLOR(PikselRengi(*tuval.SecimBmp(), 5, 3), patternColor(4, 7));
    EXPECT_EQ(tuval.Secim(), (TRect { 4, 4, 10, 8 }));
    EXPECT_COLOR(at(4, 4), R2);
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
    tuval.GeriAl();
    EXPECT_COLOR(at(4, 4), patternColor(4, 4));
}

TEST_F(SelectionTest, TransformOfAMarkedSelectionOutsideTheImageDoesNothing)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, 50, 0);
    tuval.SecimiIsle(); // marked, wholly right of the image
    resetCounters();
    bool called = false;
    tuval.SecimeDonustur([&](TBitmap&) {
        called = true;
        return std::unique_ptr<TBitmap>();
    });
    // After the move the area is (54, 4)-(60, 8), and none of it is in the image. With nothing to
    // lift, the function is not run and no step is added; the count of 1 is from the first lift.
    EXPECT_FALSE(called);
    EXPECT_EQ(tuval.SecimBmp(), nullptr);
    checkState({ .undo = 1, .modified = true });
}

TEST_F(SelectionTest, CommandsWithoutASelectionDoNothing)
{
    const std::pair<const char*, std::function<void()>> commands[] = {
        { "Kopyala", [&] { tuval.Kopyala(); } },
        { "Kes", [&] { tuval.Kes(); } },
        { "SecimiSil", [&] { tuval.SecimiSil(); } },
        { "SecimeKirp", [&] { tuval.SecimeKirp(); } },
        { "SecimiIsle", [&] { tuval.SecimiIsle(); } },
        { "SecimeDonustur",
            [&] {
                tuval.SecimeDonustur([](TBitmap&) -> std::unique_ptr<TBitmap> {
                    ADD_FAILURE() << "called without a selection";
                    return {};
                });
            } },
    };
    // A known text on the clipboard reveals a copy or cut that writes to it without a selection;
    // it is read again after the loop.
    QGuiApplication::clipboard()->setText(QStringLiteral("önceki"));
    for (const auto& [name, run] : commands) {
        run();
        checkState({}, name);
        EXPECT_EQ(tuval.Vodra().Width(), 40);
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("önceki"));
}

TEST_F(SelectionTest, SwitchingToAnotherToolStampsAndClearsTheSelection)
{
    mark({ 4, 4, 10, 8 });
    moveSelection({ 5, 5 }, 20, 0);
    resetCounters();
    tuval.AracDegisti(); // still the selection tool: kept
    EXPECT_NE(tuval.SecimBmp(), nullptr);
    checkState({ .undo = 1, .modified = true });
    tuval.SetArac(arKalem);
    tuval.AracDegisti();
    EXPECT_EQ(tuval.SecimBmp(), nullptr);
    EXPECT_FALSE(tuval.SecimVar());
    EXPECT_COLOR(at(24, 4), patternColor(4, 4));
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
}

TEST_F(SelectionTest, CropMakesTheSelectionTheImageUndoably)
{
    mark({ 3, 4, 13, 24 });
    tuval.SecimeKirp();
    EXPECT_EQ(tuval.Vodra().Width(), 10);
    EXPECT_EQ(tuval.Vodra().Height(), 20);
    // The crop starts at (3, 4), so new pixel (0, 0) is old pixel (3, 4), and the size is 13 - 3 =
    // 10 by 24 - 4 = 20.
    expectPattern(tuval.Vodra(), 3, 4);
    EXPECT_FALSE(tuval.SecimVar());
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
    tuval.GeriAl();
    EXPECT_EQ(tuval.Vodra().Width(), 40);
    EXPECT_EQ(tuval.Vodra().Height(), 30);
    checkState({ .undo = 0, .redo = 1, .modified = true, .degisim = 1 });
}

} // namespace
