// SPDX-License-Identifier: GPL-3.0-or-later
// Marking up in the window: the "Uç" group (its place, captions, hints, enabling, the A key),
// paste as a new picture (with and without a picture, with unsaved changes), the canvas-size
// question and every anchor, and the hints the new menu items show in the status bar.
#include "shown_form.h"

#include "bitmap_compare.h"
#include "platform_clipboard.h"
#include "platform_picture.h"
#include "u_vodra_islem.h"

#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QMimeData>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>

namespace {

// Adds to the shown form of ShownForm what the tests below share: a way to send a key press and a
// way to read which line-end button is down. PasteAsNew and CanvasSize derive from it and prepare
// their own picture in SetUp.
class Markup : public ShownForm {
protected:
    // Delivers the press at once to the focused widget, or to the window when nothing has the
    // focus. sendEvent does not take ownership, so the event can live on the stack. No release
    // follows.
    void pressKey(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &event);
    }
    // Which of the line ends' buttons is down: -1 for none, -2 for more than one.
    int lineEndsDown() const
    {
        int down = -1;
        // The first checked button replaces -1 with its index and a further one turns that into
        // -2, which then sticks. Buttons 0 and 2 both down give -1, 0, 0, -2.
        for (int j = 0; j < 3; ++j)
            if (form->ucDugme(j)->isChecked())
                down = down == -1 ? j : -2;
        return down;
    }
};

// ---- the "Uç" group --------------------------------------------------------------------------

// Their places are in the layout's table.
TEST_F(Markup, TheLineEndsButtonsNameTheirEndAndTheKey)
{
    const char* names[] = { "Düz", "Ok", "Çift ok" };
    // The captions hold Turkish letters, so they are compared through fromUtf8.
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(names[j]);
        EXPECT_EQ(form->ucDugme(j)->text(), QString::fromUtf8(names[j]));
        EXPECT_EQ(form->ucDugme(j)->toolTip(),
            QString::fromUtf8(names[j]) + QStringLiteral(" (A ile sıradaki uç)"));
        EXPECT_TRUE(form->ucDugme(j)->isVisible());
    }
    EXPECT_EQ(lineEndsDown(), 0) << "plain at first";
    // The canvas keeps its own value beside the buttons' checked state, so both are checked.
    EXPECT_EQ(tuval().lineEnds(), LineEnds::plain);
}

TEST_F(Markup, TheGroupWorksForTheLineToolOnly)
{
    // Asks the buttons afresh on each call. A sum of 1 or 2 would show a group that is only partly
    // enabled, so both 0 and 3 are strict answers.
    const auto enabled = [&] {
        int on = 0;
        for (int j = 0; j < 3; ++j)
            on += form->ucDugme(j)->isEnabled();
        return on;
    };
    EXPECT_EQ(enabled(), 0) << "the pen comes first";
    QTest::mouseClick(form->aracDugme(arCizgi), Qt::LeftButton);
    EXPECT_EQ(enabled(), 3);
    // The click counts only because the line tool has just enabled the group; a disabled button
    // ignores the mouse.
    QTest::mouseClick(form->ucDugme(2), Qt::LeftButton);
    EXPECT_EQ(tuval().lineEnds(), LineEnds::doubleArrow);
    QTest::mouseClick(form->aracDugme(arDikdortgen), Qt::LeftButton);
    EXPECT_EQ(enabled(), 0);
    pressKey(Qt::Key_L);
    EXPECT_EQ(enabled(), 3) << "the tool's key counts as its button";
    choose(QStringLiteral("&Tümünü seç")); // the canvas takes the selection tool itself
    EXPECT_EQ(enabled(), 0);
    EXPECT_EQ(tuval().lineEnds(), LineEnds::doubleArrow) << "the choice is kept meanwhile";
}

TEST_F(Markup, TheAKeyTurnsTheEndsWhileTheLineToolIsActive)
{
    pressKey(Qt::Key_L);
    // Starts with the arrow because plain is the initial state. Four presses go once round and one
    // further, which proves the wrap from the double arrow back to plain.
    const LineEnds order[]
        = { LineEnds::arrow, LineEnds::doubleArrow, LineEnds::plain, LineEnds::arrow };
    for (LineEnds expected : order) {
        pressKey(Qt::Key_A);
        EXPECT_EQ(tuval().lineEnds(), expected);
        // Relies on the enum values being the button indexes: plain 0, arrow 1, doubleArrow 2.
        // Reordering either side breaks this cast.
        EXPECT_EQ(lineEndsDown(), int(expected));
    }
    // The loop ended on the arrow, so one more turn must give the double arrow.
    pressKey(Qt::Key_A, Qt::ShiftModifier); // Shift alone does not matter, as for the tools
    EXPECT_EQ(tuval().lineEnds(), LineEnds::doubleArrow);
    EXPECT_EQ(tuval().Arac(), arCizgi);
    EXPECT_EQ(panel(3), QStringLiteral("Çizgi (L)"));
    pressKey(Qt::Key_P);
    // Had the key still turned the ends, the double arrow would have become plain here.
    pressKey(Qt::Key_A);
    EXPECT_EQ(tuval().lineEnds(), LineEnds::doubleArrow) << "other tools leave A alone";
}

TEST_F(Markup, AnArrowDrawnFromTheWindowHasItsHead)
{
    tuval().YeniBos(100, 60);
    pressKey(Qt::Key_L);
    pressKey(Qt::Key_A);
    QTest::mouseClick(form->kalinlikDugme(0), Qt::LeftButton); // 1 px: a head 10 long
    // A level line from (10, 30) to (80, 30), so its end, where the head belongs, is at x = 80.
    tuval().MouseDown(mbLeft, 0, 10, 30);
    tuval().MouseMove(ssLeft, 80, 30);
    tuval().MouseUp(mbLeft, 0, 80, 30);
    EXPECT_EQ(PikselRengi(tuval().Vodra(), 72, 33), clBlack) << "inside the head";
    EXPECT_EQ(PikselRengi(tuval().Vodra(), 12, 33), clWhite) << "no head at the start";
    // The shaft and its head are undone together, as one step.
    EXPECT_EQ(tuval().undoCount(), 1);
}

// ---- paste as a new picture ------------------------------------------------------------------

class PasteAsNew : public Markup {
protected:
    // The uneven size and the single blue pixel in the last corner, (36, 22) of 37 x 23, make a
    // cropped, turned or mirrored copy fail the comparison.
    void SetUp() override
    {
        Markup::SetUp();
        picture = BosBitmap(37, 23, clRed);
        picture->Canvas().SetPixel(36, 22, clBlue);
    }
    // Kept out of SetUp so that each test can first bring the document into the state it needs.
    void putPicture() { clipboard().SetBitmap(*picture); }
    // The whole state a paste as new must leave, whatever came before: the pixels, no file name,
    // no history, 100 % zoom and both status panels.
    void expectTheNewPicture()
    {
        EXPECT_TRUE(CompareBitmaps(tuval().Vodra(), *picture, 0, "pasted_as_new"));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Adsız - Vodra"));
        EXPECT_TRUE(form->dosya().isEmpty());
        // The pasted picture starts as unchanged although it has no file yet.
        EXPECT_FALSE(tuval().DegistiMi());
        // The history belongs to the replaced document, so neither undo nor redo may lead back
        // into it.
        EXPECT_EQ(tuval().undoCount(), 0);
        EXPECT_EQ(tuval().redoCount(), 0);
        EXPECT_EQ(tuval().zoomScale(), 1.0);
        EXPECT_EQ(panel(2), QStringLiteral("%100"));
        EXPECT_EQ(panel(1), QStringLiteral("37 × 23 piksel"));
        // The picture became the document itself; an ordinary paste would leave it floating as a
        // selection.
        EXPECT_EQ(tuval().SecimBmp(), nullptr);
    }
    // A press and release on one point, without a move, is enough to change the document. The
    // assertion makes sure that the tests built on it really start with unsaved changes.
    void draw()
    {
        tuval().MouseDown(mbLeft, 0, 3, 3);
        tuval().MouseUp(mbLeft, 0, 3, 3);
        ASSERT_TRUE(tuval().DegistiMi());
    }
    std::unique_ptr<TBitmap> picture;
};

TEST_F(PasteAsNew, AnUnchangedDocumentMakesWayWithoutAQuestion)
{
    QTemporaryDir dir;
    const QString opened = QDir(dir.path()).filePath(QStringLiteral("eski.bmp"));
    // Opening a real file gives the window a file name, which the paste must then clear.
    SaveToFileBmp(*BosBitmap(8, 8, clWhite), opened);
    ASSERT_TRUE(form->DosyaAc(opened));
    form->ZumAyarla(4, 0, 0);
    putPicture();
    // Goes through the menu item, while the other paste tests call the handler directly.
    choose(QStringLiteral("Yeni resim olarak yapıştır"));
    EXPECT_TRUE(dialogs->asked().empty());
    expectTheNewPicture();
}

TEST_F(PasteAsNew, ZoomedOutTheNewPictureComesAtOneHundredPercent)
{
    // Starts below 100 %, where the test above starts at 400 %, so the reset is checked from both
    // sides.
    form->ZumAyarla(0.25, 0, 0);
    putPicture();
    form->MiYeniResimOlarakYapistir(nullptr);
    expectTheNewPicture();
}

struct ChangesCase {
    const char* name;
    int answer;
    bool replaced;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const ChangesCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from a plain test class, so the parameter comes in through
// WithParamInterface.
class PasteOverChanges : public PasteAsNew, public ::testing::WithParamInterface<ChangesCase> { };

TEST_P(PasteOverChanges, AsksAboutThemFirst)
{
    draw();
    // A separate copy, because Vodra() gives access to the canvas's live picture; comparing that
    // with itself would prove nothing.
    const auto drawn = BitmapKopya(tuval().Vodra());
    putPicture();
    // The answer must be queued before the command runs, since the question is put and answered
    // inside the call.
    dialogs->answerMessageBox(GetParam().answer);
    form->MiYeniResimOlarakYapistir(nullptr);
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked()[0].text, QStringLiteral("Değişiklikler kaydedilsin mi?"));
    EXPECT_FALSE(dialogs->asked()[0].waitCursor);
    if (GetParam().replaced) {
        expectTheNewPicture();
        return;
    }
    // Cancelling must leave everything as drawn: the pixels, the changed state and the one undo
    // step.
    EXPECT_TRUE(CompareBitmaps(tuval().Vodra(), *drawn, 0, "kept"));
    EXPECT_TRUE(tuval().DegistiMi());
    EXPECT_EQ(tuval().undoCount(), 1);
}

// The lambda turns each case's name into the end of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, PasteOverChanges,
    ::testing::Values(ChangesCase { "no_discards_them", IDNO, true },
        ChangesCase { "cancel_keeps_them", IDCANCEL, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PasteAsNew, WithoutAPictureNothingHappensNotEvenTheQuestion)
{
    // Makes unsaved changes on purpose: asking about them before looking at the clipboard would
    // show up as a question.
    draw();
    const auto drawn = BitmapKopya(tuval().Vodra());
    // Setting text replaces the clipboard's former content, including a picture left by an earlier
    // test; the assertion below confirms it.
    QApplication::clipboard()->setText(QStringLiteral("yalnız yazı"));
    ASSERT_FALSE(clipboard().HasBitmap());
    form->MiYeniResimOlarakYapistir(nullptr);
    EXPECT_TRUE(dialogs->asked().empty());
    EXPECT_TRUE(CompareBitmaps(tuval().Vodra(), *drawn, 0, "kept"));
    EXPECT_TRUE(tuval().DegistiMi());
    EXPECT_EQ(tuval().undoCount(), 1);
}

// ---- the canvas's size -----------------------------------------------------------------------

class CanvasSize : public Markup {
protected:
    // Writes the two corner pixels straight into the picture, which adds no undo step and does not
    // mark the document as changed. Lime appears nowhere in the picture, so each lime pixel found
    // later is fill.
    void SetUp() override
    {
        Markup::SetUp();
        tuval().ResmiAta(BosBitmap(40, 30, clWhite));
        tuval().Vodra().Canvas().SetPixel(0, 0, clRed); // the old corners, to find them again
        tuval().Vodra().Canvas().SetPixel(39, 29, clBlue);
        tuval().SetRenk2(clLime);
    }
    TColor at(int x, int y) const { return PikselRengi(tuval().Vodra(), x, y); }
};

TEST_F(CanvasSize, AsksForTheSizeInPixelsAndWhereThePictureGoes)
{
    dialogs->cancelAnchoredSize();
    form->MiTuvalBoyutu(nullptr);
    ASSERT_EQ(dialogs->asked().size(), 1u);
    const AskedDialog& asked = dialogs->asked()[0];
    EXPECT_EQ(asked.kind, DialogKind::AnchoredSize);
    EXPECT_EQ(asked.caption, QStringLiteral("Tuval boyutu"));
    EXPECT_EQ(asked.prompts,
        (QStringList { QStringLiteral("Genişlik (piksel)"), QStringLiteral("Yükseklik (piksel)"),
            QStringLiteral("Resmin yeri") }));
    // The question starts from the current size, 40 x 30.
    EXPECT_EQ(asked.values, (QStringList { "40", "30" }));
    EXPECT_EQ(asked.anchor, 0) << "top left";
    EXPECT_EQ(asked.anchorNames.size(), 9);
    EXPECT_EQ(tuval().undoCount(), 0) << "cancelled";
}

struct AnchorCase {
    const char* name;
    int anchor;
    TPoint corner; // where the old top-left pixel lands on the 50 x 35 canvas
};

void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

class EveryAnchor : public CanvasSize, public ::testing::WithParamInterface<AnchorCase> { };

TEST_P(EveryAnchor, KeepsThePictureThereAndFillsTheRestWithTheSecondaryColour)
{
    const TPoint c = GetParam().corner;
    // The canvas grows by 10 columns and 5 rows, which the anchor shares out between the sides.
    dialogs->answerAnchoredSize("50", "35", GetParam().anchor);
    form->MiTuvalBoyutu(nullptr);
    ASSERT_EQ(tuval().Vodra().Width(), 50);
    ASSERT_EQ(tuval().Vodra().Height(), 35);
    EXPECT_EQ(at(c.X, c.Y), clRed);
    // The old last pixel is (39, 29), so it moves by the same offset as the top left one. Together
    // they show that the picture was moved whole and not scaled.
    EXPECT_EQ(at(c.X + 39, c.Y + 29), clBlue);
    EXPECT_EQ(at(c.X + 1, c.Y + 1), clWhite);
    int fill = 0;
    for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 50; ++x)
            fill += at(x, y) == clLime;
    // 1750 - 1200 = 550 pixels. An exact count rules out both gaps in the fill and fill painted
    // over the old picture.
    EXPECT_EQ(fill, 50 * 35 - 40 * 30);
    EXPECT_EQ(tuval().undoCount(), 1);
    EXPECT_EQ(panel(1), QStringLiteral("50 × 35 piksel"));
    // One undo brings back the size as well as the pixels.
    tuval().GeriAl();
    EXPECT_EQ(tuval().Vodra().Width(), 40);
    EXPECT_EQ(at(0, 0), clRed);
}

// The anchors run row by row: anchor % 3 is the column and anchor / 3 the row. The 10 spare
// columns put the picture at x = 0, 5 or 10, the 5 spare rows at y = 0, 2 or 5; the odd half is
// rounded down.
INSTANTIATE_TEST_SUITE_P(Anchors, EveryAnchor,
    ::testing::Values(AnchorCase { "top_left", 0, { 0, 0 } }, AnchorCase { "top", 1, { 5, 0 } },
        AnchorCase { "top_right", 2, { 10, 0 } }, AnchorCase { "left", 3, { 0, 2 } },
        AnchorCase { "centre", 4, { 5, 2 } }, AnchorCase { "right", 5, { 10, 2 } },
        AnchorCase { "bottom_left", 6, { 0, 5 } }, AnchorCase { "bottom", 7, { 5, 5 } },
        AnchorCase { "bottom_right", 8, { 10, 5 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasSize, ASmallerCanvasCutsWhatFallsOutside)
{
    // With the bottom right anchor the picture moves by 10 - 40 = -30 and 7 - 30 = -23, so the old
    // (39, 29) lands on (9, 6) and (0, 0) shows the old (30, 23).
    dialogs->answerAnchoredSize("10", "7", 8);
    form->MiTuvalBoyutu(nullptr);
    ASSERT_EQ(tuval().Vodra().Width(), 10);
    ASSERT_EQ(tuval().Vodra().Height(), 7);
    EXPECT_EQ(at(9, 6), clBlue) << "the bottom right corner stays";
    EXPECT_EQ(at(0, 0), clWhite);
}

struct SizeAnswerCase {
    const char* name;
    const char* width;
    const char* height;
    int expectedWidth, expectedHeight; // 0: nothing changes
};

void PrintTo(const SizeAnswerCase& c, std::ostream* os) { *os << c.name; }

class SizeAnswers : public CanvasSize, public ::testing::WithParamInterface<SizeAnswerCase> { };

TEST_P(SizeAnswers, AreReadAndBoundedAsForANewPicture)
{
    const SizeAnswerCase& c = GetParam();
    dialogs->answerAnchoredSize(c.width, c.height, 0);
    form->MiTuvalBoyutu(nullptr);
    // Zero can serve as the mark for a refused answer because an accepted side is at least 1.
    if (c.expectedWidth == 0) {
        EXPECT_EQ(tuval().Vodra().Width(), 40);
        EXPECT_EQ(tuval().Vodra().Height(), 30);
        EXPECT_EQ(tuval().undoCount(), 0);
        EXPECT_FALSE(tuval().DegistiMi());
        return;
    }
    EXPECT_EQ(tuval().Vodra().Width(), c.expectedWidth);
    EXPECT_EQ(tuval().Vodra().Height(), c.expectedHeight);
}

// Blanks and a leading plus are accepted, and each side is brought into 1 to 16000 on its own. One
// side that is not a whole number refuses both.
INSTANTIATE_TEST_SUITE_P(Answers, SizeAnswers,
    ::testing::Values(SizeAnswerCase { "blanks_around_numbers", " 60 ", "+45", 60, 45 },
        SizeAnswerCase { "zero_and_negative_become_one", "0", "-5", 1, 1 },
        SizeAnswerCase { "too_large_becomes_16000", "20000", "30", 16000, 30 },
        SizeAnswerCase { "letters_change_nothing", "abc", "30", 0, 0 },
        SizeAnswerCase { "an_empty_side_changes_nothing", "40", "", 0, 0 },
        SizeAnswerCase { "a_fraction_changes_nothing", "40", "12.5", 0, 0 },
        SizeAnswerCase { "a_percentage_changes_nothing", "50%", "30", 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- hints -----------------------------------------------------------------------------------

TEST_F(Markup, TheNewItemsShowTheirHintInTheStatusBar)
{
    const char* items[] = { "Yeni resim olarak yapıştır", "&Tuval boyutu...", "Seçimi &gizle" };
    for (const char* caption : items) {
        SCOPED_TRACE(caption);
        QAction* item = nullptr;
        // Each entry of the menu bar owns a menu, and only the items directly inside it are
        // searched. The captions must include their ampersand to match.
        for (QAction* menu : form->menu()->actions())
            for (QAction* candidate : menu->menu()->actions())
                if (candidate->text() == QString::fromUtf8(caption))
                    item = candidate;
        ASSERT_NE(item, nullptr);
        // Without this an item with no hint would pass the comparison below, empty against empty.
        EXPECT_FALSE(item->statusTip().isEmpty());
        // Sent by hand in place of the event Qt sends when an item is highlighted, so no menu has
        // to be opened.
        QStatusTipEvent tip(item->statusTip());
        QApplication::sendEvent(form.get(), &tip);
        EXPECT_EQ(form->durum()->currentMessage(), item->statusTip());
        // Braces are needed: with round brackets this line would declare a function. An empty hint
        // clears the status bar.
        QStatusTipEvent gone { QString() };
        QApplication::sendEvent(form.get(), &gone);
        EXPECT_TRUE(form->durum()->currentMessage().isEmpty());
    }
}

} // namespace
