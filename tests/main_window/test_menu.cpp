// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar: every caption and shortcut, the keys that reach each command, the Edit menu's
// undo/redo state, the about box and File > Exit.
#include "platform_clipboard.h"
#include "platform_printer.h"
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"
#include "u_vodra_islem.h"
#include "vodra_version.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <vector>

namespace {

// One row of the table below, compared with the menu's action at the same position. The caption
// "-" stands for a separator.
struct ExpectedItem {
    const char* caption;
    QKeySequence shortcut; // the one the menu shows
    QList<QKeySequence> more = {}; // further keys of the item
};

struct ExpectedMenu {
    const char* caption;
    std::vector<ExpectedItem> items;
};

// An empty sequence, for items without a shortcut and for separators.
const QKeySequence NONE;
QKeySequence ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }

// The order is part of what is tested, and other tests reach items by position: menu 1 for undo
// and redo, 2 for zoom, 4 for the about box. Moving an entry means changing those indexes too. The
// keypad's plus and minus have rows of their own because the keypad modifier makes them different
// sequences.
const std::vector<ExpectedMenu> MENU_TABLE = {
    { "&Dosya",
        {
            { "&Yeni...", ctrl(Qt::Key_N) },
            { "&Aç...", ctrl(Qt::Key_O) },
            { "Son açılanlar", NONE },
            { "&Kaydet", ctrl(Qt::Key_S) },
            { "&Farklı kaydet...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) },
            { "-", NONE },
            { "Ya&zdır...", ctrl(Qt::Key_P) },
            { "-", NONE },
            { "&Çıkış", NONE },
        } },
    { "D&üzen",
        {
            { "&Geri al", ctrl(Qt::Key_Z) },
            { "&Yinele", ctrl(Qt::Key_Y) },
            { "-", NONE },
            { "&Kes", ctrl(Qt::Key_X) },
            { "K&opyala", ctrl(Qt::Key_C) },
            { "&Yapıştır", ctrl(Qt::Key_V) },
            { "Yeni resim olarak yapıştır", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V) },
            { "&Seçimi sil", QKeySequence(Qt::Key_Delete) },
            { "&Tümünü seç", ctrl(Qt::Key_A) },
        } },
    { "&Görünüm",
        {
            { "&Yakınlaştır", ctrl(Qt::Key_Plus),
                { ctrl(Qt::Key_Equal),
                    QKeySequence(QKeyCombination(
                        Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)) } },
            { "&Uzaklaştır", ctrl(Qt::Key_Minus),
                { QKeySequence(
                    QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)) } },
            { "&Gerçek boyut (%100)", ctrl(Qt::Key_0) },
            { "Pencereye sığdır", ctrl(Qt::Key_B) },
        } },
    { "&Resim",
        {
            { "&Boyutlandır...", ctrl(Qt::Key_W) },
            { "&Tuval boyutu...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W) },
            { "&Seçime kırp", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X) },
            { "Seçimi &gizle", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H) },
            { "-", NONE },
            { "Sağa &döndür (90°)", ctrl(Qt::Key_R) },
            { "Sola d&öndür (90°)", NONE },
            { "180° döndür", NONE },
            { "&Yatay çevir", NONE },
            { "&Dikey çevir", NONE },
            { "-", NONE },
            { "Renkleri &ters çevir", ctrl(Qt::Key_I) },
            { "&Gri tonlama", NONE },
            { "-", NONE },
            { "Metin &yazı tipi...", NONE },
        } },
    { "&Yardım", { { "&Hakkında", NONE } } },
};

// A shown, active window with scripted dialogs (installed before the window, removed after it).
class MenuTest : public ::testing::Test {
protected:
    // Shortcuts of the window work only while it is active, so each test waits for that before it
    // presses a key.
    void SetUp() override
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Counts from the left of the menu bar, starting at 0.
    QMenu* menuAt(int index) const { return form.menu()->actions().at(index)->menu(); }
    QMenu* editMenu() const { return menuAt(1); }

    // keyClick offers the key to the shortcuts before the widget gets it, so a press can trigger a
    // menu item. The window is the target when nothing has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        QTest::keyClick(target, key, modifiers);
    }

    // Shows the Edit menu (its opening handler runs) and closes it again.
    void openEditMenu()
    {
        // popup returns at once, while exec would block the test until the menu is closed.
        editMenu()->popup(form.mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editMenu()));
        // Hiding does not undo what the opening handler set, so the items can be examined with the
        // menu closed.
        editMenu()->hide();
    }

    // A short drag with the left button, which leaves exactly one undo step and an unsaved change.
    void stroke()
    {
        TVodraTuval* canvas = form.tuval();
        canvas->MouseDown(mbLeft, 0, 10, 10);
        canvas->MouseMove(ssLeft, 30, 20);
        canvas->MouseUp(mbLeft, 0, 30, 20);
    }

    // Must stay above the form: members are built from top to bottom and destroyed in the opposite
    // order, which gives the lifetime the fixture promises.
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    TAnaForm form;
};

TEST_F(MenuTest, MenusCaptionsAndShortcutsFollowTheTable)
{
    const QList<QAction*> menus = form.menu()->actions();
    // Asserted, not merely expected, because the loop below indexes both lists with one counter.
    // The item count inside each menu is asserted for the same reason.
    ASSERT_EQ(menus.size(), int(MENU_TABLE.size()));
    for (std::size_t m = 0; m < MENU_TABLE.size(); ++m) {
        const ExpectedMenu& expected = MENU_TABLE[m];
        SCOPED_TRACE(expected.caption);
        EXPECT_EQ(menus[int(m)]->text(), QString::fromUtf8(expected.caption));
        EXPECT_TRUE(menus[int(m)]->shortcut().isEmpty());
        ASSERT_NE(menus[int(m)]->menu(), nullptr);
        const QList<QAction*> items = menus[int(m)]->menu()->actions();
        ASSERT_EQ(items.size(), int(expected.items.size()));
        for (std::size_t i = 0; i < expected.items.size(); ++i) {
            const ExpectedItem& item = expected.items[i];
            SCOPED_TRACE(item.caption);
            // QByteArray compares the characters; == between two char pointers would compare
            // addresses.
            const bool separator = QByteArray(item.caption) == "-";
            EXPECT_EQ(items[int(i)]->isSeparator(), separator);
            // A separator is a plain line: no text a style could draw beside it.
            EXPECT_EQ(
                items[int(i)]->text(), separator ? QString() : QString::fromUtf8(item.caption));
            // shortcut() gives the first of an action's keys, the one shown beside the caption.
            // The full list is compared below.
            EXPECT_EQ(items[int(i)]->shortcut(), item.shortcut)
                << items[int(i)]->shortcut().toString().toStdString();
            // An item without keys has an empty list, while the table's side would hold one empty
            // sequence. Dropping empty sequences makes the two equal. The order of the remaining
            // keys still counts.
            const auto bound = [](QList<QKeySequence> keys) {
                keys.removeAll(QKeySequence());
                return keys;
            };
            EXPECT_EQ(bound(items[int(i)]->shortcuts()),
                bound(QList<QKeySequence> { item.shortcut } + item.more));
        }
    }
    // The form's accessors must give the very actions in the menu, since the undo tests below
    // watch and trigger them through these.
    EXPECT_EQ(form.miGeriAl(), editMenu()->actions().at(0));
    EXPECT_EQ(form.miYinele(), editMenu()->actions().at(1));
}

TEST_F(MenuTest, ZoomShortcutsReadAsTheUserTypesThem)
{
    QMenu* view = menuAt(2);
    // Zoom in has three keys; this is the first, so it is the text the user sees.
    EXPECT_EQ(view->actions().at(0)->shortcut().toString(QKeySequence::NativeText), "Ctrl++");
    EXPECT_EQ(view->actions().at(1)->shortcut().toString(QKeySequence::NativeText), "Ctrl+-");
    EXPECT_EQ(view->actions().at(3)->shortcut().toString(QKeySequence::NativeText), "Ctrl+B");
}

// One key press and the zoom it must lead to. A scaleAfter of 2 means that the key did nothing.
struct ZoomKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double scaleAfter; // starting from 200 %
};

// One step doubles or halves the scale, so from 2 the keys lead to 4 or 1. Ctrl+0 also gives 1,
// but by going straight to actual size. The last three rows are keys that must stay unbound.
const ZoomKeyCase ZOOM_KEYS[] = {
    { "ctrl_keypad_plus_zooms_in", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 4 },
    { "ctrl_main_plus_zooms_in", Qt::Key_Plus, Qt::ControlModifier, 4 },
    // A US layout puts plus over equals: with Shift the key arrives as Ctrl+Shift+plus, without
    // it as Ctrl+equals.
    { "ctrl_shift_main_plus_zooms_in", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 4 },
    { "ctrl_equals_zooms_in", Qt::Key_Equal, Qt::ControlModifier, 4 },
    { "ctrl_keypad_minus_zooms_out", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 1 },
    { "ctrl_main_minus_zooms_out", Qt::Key_Minus, Qt::ControlModifier, 1 },
    { "ctrl_main_zero_gives_actual_size", Qt::Key_0, Qt::ControlModifier, 1 },
    { "ctrl_keypad_zero_does_nothing", Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, 2 },
    { "keypad_plus_without_ctrl_does_nothing", Qt::Key_Plus, Qt::KeypadModifier, 2 },
    { "main_minus_without_ctrl_does_nothing", Qt::Key_Minus, Qt::NoModifier, 2 },
};

class ZoomKeys : public MenuTest, public ::testing::WithParamInterface<ZoomKeyCase> { };

TEST_P(ZoomKeys, OnlyTheBoundKeysZoom)
{
    // At 200 % there is room in both directions, and actual size differs from the start.
    form.tuval()->SetZum(2);
    press(GetParam().key, GetParam().modifiers);
    EXPECT_EQ(form.tuval()->zoomScale(), GetParam().scaleAfter);
}

// Ctrl with minus goes on below 100 % and Ctrl with plus climbs back the same steps.
TEST_F(MenuTest, CtrlMinusStepsDownToOneSixteenthAndCtrlPlusBack)
{
    // The repeated last value is the lower limit: a fifth press at 0.0625 changes nothing. All
    // these scales are powers of two, which a double holds exactly, so they can be compared with
    // ==.
    const double down[] = { 0.5, 0.25, 0.125, 0.0625, 0.0625 };
    form.tuval()->SetZum(1);
    for (double scale : down) {
        press(Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(form.tuval()->zoomScale(), scale);
    }
    // The press that was stopped at the limit is not remembered; the first plus already gives
    // 0.125.
    const double up[] = { 0.125, 0.25, 0.5, 1, 2 };
    for (double scale : up) {
        press(Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_EQ(form.tuval()->zoomScale(), scale);
    }
}

// The table's names become the ends of the test names, so a new row needs a unique name made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ZoomKeys, ::testing::ValuesIn(ZOOM_KEYS),
    [](const ::testing::TestParamInfo<ZoomKeyCase>& info) { return std::string(info.param.name); });

TEST_F(MenuTest, CtrlZWithNothingToUndoIsRefusedAndTheMenuShowsItDisabled)
{
    // The spy counts the times the command really fires, which the undo count alone could not show
    // while it is zero.
    QSignalSpy undoTriggered(form.miGeriAl(), &QAction::triggered);
    // The item starts enabled, so it is the key press itself that must find nothing to undo, hold
    // the command back and disable the item.
    ASSERT_TRUE(form.miGeriAl()->isEnabled()); // before the menu was ever opened
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undoTriggered.count(), 0);
    EXPECT_FALSE(form.miGeriAl()->isEnabled());

    openEditMenu();
    EXPECT_FALSE(form.miGeriAl()->isEnabled());
    EXPECT_FALSE(form.miYinele()->isEnabled());
}

TEST_F(MenuTest, CtrlZWorksAfterAStrokeThoughTheItemWasLastShownDisabled)
{
    // Opening the menu with an empty history disables undo, and the stroke comes only after that.
    // Qt does not fire the shortcut of a disabled action, so the item's state has to be brought up
    // to date before the key is handled.
    openEditMenu();
    ASSERT_FALSE(form.miGeriAl()->isEnabled());
    stroke();
    ASSERT_EQ(form.tuval()->undoCount(), 1);

    QSignalSpy undoTriggered(form.miGeriAl(), &QAction::triggered);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undoTriggered.count(), 1);
    // The step moves from the undo side to the redo side, and Ctrl+Y below moves it back.
    EXPECT_EQ(form.tuval()->undoCount(), 0);
    EXPECT_EQ(form.tuval()->redoCount(), 1);

    // Now there is something to redo and nothing to undo.
    openEditMenu();
    EXPECT_FALSE(form.miGeriAl()->isEnabled());
    EXPECT_TRUE(form.miYinele()->isEnabled());
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(form.tuval()->undoCount(), 1);
    EXPECT_EQ(form.tuval()->redoCount(), 0);
}

TEST_F(MenuTest, OpeningTheEditMenuAfterAStrokeEnablesUndo)
{
    // The first opening leaves both items disabled, so the second has to work their state out
    // again and not keep the old one.
    openEditMenu();
    stroke();
    openEditMenu();
    EXPECT_TRUE(form.miGeriAl()->isEnabled());
    EXPECT_FALSE(form.miYinele()->isEnabled());
    // trigger() does nothing on a disabled action, so the falling undo count also confirms that
    // the item is enabled.
    form.miGeriAl()->trigger();
    EXPECT_EQ(form.tuval()->undoCount(), 0);
}

TEST_F(MenuTest, DeleteReachesTheCommandWhateverHasTheFocus)
{
    form.tuval()->TumunuSec();
    // Puts the focus on the scroll area instead of the canvas, so the key can reach the command
    // only as a menu shortcut.
    form.kaydirma()->setFocus();
    // Lets pending events, such as those of the focus change, run before the key is pressed.
    QApplication::processEvents();
    press(Qt::Key_Delete);
    EXPECT_FALSE(form.tuval()->SecimVar());
    // Deleting the selected area is a single undo step.
    EXPECT_EQ(form.tuval()->undoCount(), 1);
}

TEST_F(MenuTest, CtrlAPressesTheSelectionButtonAndKeepsThePanelText)
{
    // Starts from another tool, so that both the button and the panel have something to change
    // from.
    form.aracDugme(arDolgu)->click();
    press(Qt::Key_A, Qt::ControlModifier);
    // The whole picture of a new window, 800 x 600.
    EXPECT_EQ(form.tuval()->Secim(), (TRect { 0, 0, 800, 600 }));
    EXPECT_TRUE(form.aracDugme(arSecim)->isChecked());
    // Selecting everything switches the button, but the panel goes on naming the tool chosen last
    // by hand.
    EXPECT_EQ(form.durumPaneli(3)->text(), QStringLiteral("Dolgu kovası (F)"));
}

TEST_F(MenuTest, ClipboardShortcutsReachTheirCommands)
{
    form.tuval()->YeniBos(40, 30);
    form.tuval()->SetRenk2(clBlue);
    form.tuval()->SetArac(arSecim);
    // The end point is not included: 12 - 2 = 10 wide and 8 - 3 = 5 high.
    form.tuval()->MouseDown(mbLeft, 0, 2, 3); // a rubber band of 10 x 5
    form.tuval()->MouseMove(ssLeft, 12, 8);
    form.tuval()->MouseUp(mbLeft, 0, 12, 8);
    // Fills the clipboard with a picture of another size, so the size check below fails if the
    // copy never happened.
    clipboard().SetBitmap(*BosBitmap(1, 1, clBlack));

    press(Qt::Key_C, Qt::ControlModifier);
    std::unique_ptr<TBitmap> copied = clipboard().GetBitmap();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Width(), 10);
    EXPECT_EQ(copied->Height(), 5);

    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(form.tuval()->SecimVar());
    EXPECT_EQ(form.tuval()->undoCount(), 1);
    // (5, 5) lies inside the cut area, columns 2 to 11 and rows 3 to 7, which is filled with the
    // secondary colour set above.
    EXPECT_EQ(PikselRengi(form.tuval()->Vodra(), 5, 5), TColor(clBlue)); // the hole

    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_NE(form.tuval()->SecimBmp(), nullptr);
    // The pasted piece keeps its 10 x 5 but starts at the top left corner, not where it was cut.
    // It floats as a selection, hence the bitmap checked above.
    EXPECT_EQ(form.tuval()->Secim(), (TRect { 0, 0, 10, 5 }));
    EXPECT_TRUE(form.aracDugme(arSecim)->isChecked());
}

// The first question each shortcut leads to, answered "cancel".
struct ShortcutCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    DialogKind kind;
    const char* caption;
};

// Each row names the dialog that must appear and its caption. The window is new and has no file
// name, which is why plain Ctrl+S ends in the same dialog as Ctrl+Shift+S.
const ShortcutCase SHORTCUTS[] = {
    { "ctrl_n_asks_for_the_new_size", Qt::Key_N, Qt::ControlModifier, DialogKind::InputQuery,
        "Yeni resim" },
    { "ctrl_o_opens_the_open_dialog", Qt::Key_O, Qt::ControlModifier, DialogKind::OpenFile,
        "Resim aç" },
    { "ctrl_s_untitled_opens_save_as", Qt::Key_S, Qt::ControlModifier, DialogKind::SaveFile,
        "Farklı kaydet" },
    { "ctrl_shift_s_opens_save_as", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier,
        DialogKind::SaveFile, "Farklı kaydet" },
    { "ctrl_w_asks_for_the_resize", Qt::Key_W, Qt::ControlModifier, DialogKind::InputQuery,
        "Boyutlandır" },
    { "ctrl_shift_w_asks_for_the_canvas_size", Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier,
        DialogKind::AnchoredSize, "Tuval boyutu" },
};

class ShortcutDialogs : public MenuTest, public ::testing::WithParamInterface<ShortcutCase> { };

TEST_P(ShortcutDialogs, ReachTheirCommand)
{
    const ShortcutCase& c = GetParam();
    // The scripted answers are kept by kind of dialog, and the right one must be waiting before
    // the key is pressed.
    switch (c.kind) {
    case DialogKind::InputQuery:
        dialogs->cancelInputQuery();
        break;
    case DialogKind::OpenFile:
        dialogs->cancelOpenFile();
        break;
    case DialogKind::SaveFile:
        dialogs->cancelSaveFile();
        break;
    case DialogKind::AnchoredSize:
        dialogs->cancelAnchoredSize();
        break;
    // A row of another kind fails here, before a key press could open a dialog that has no answer
    // prepared. A new kind needs its own case.
    default:
        FAIL();
    }
    press(c.key, c.modifiers);
    // Exactly one question: cancelling it must not lead to a second.
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked()[0].kind, c.kind);
    EXPECT_EQ(dialogs->asked()[0].caption, QString::fromUtf8(c.caption));
}

INSTANTIATE_TEST_SUITE_P(Table, ShortcutDialogs, ::testing::ValuesIn(SHORTCUTS),
    [](const ::testing::TestParamInfo<ShortcutCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(MenuTest, ImageShortcutsReachTheirCommands)
{
    form.tuval()->YeniBos(30, 10);
    press(Qt::Key_R, Qt::ControlModifier);
    // A quarter turn swaps the sides, so 30 x 10 becomes 10 x 30.
    EXPECT_EQ(form.tuval()->Vodra().Width(), 10);
    EXPECT_EQ(form.tuval()->Vodra().Height(), 30);

    press(Qt::Key_I, Qt::ControlModifier);
    // Looks at the first byte of the top row, which goes from 255 to 0.
    EXPECT_EQ(form.tuval()->Vodra().ScanLine(0)[0], 0); // white inverted
    form.tuval()->SetArac(arSecim);
    form.tuval()->MouseDown(mbLeft, 0, 0, 0); // a rubber band of 5 x 5
    form.tuval()->MouseMove(ssLeft, 5, 5);
    form.tuval()->MouseUp(mbLeft, 0, 5, 5);
    // The band lies within the turned 10 x 30 picture, so the crop leaves exactly its 5 x 5.
    press(Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form.tuval()->Vodra().Width(), 5);
    EXPECT_EQ(form.tuval()->Vodra().Height(), 5);
}

TEST_F(MenuTest, MarkupShortcutsReachTheirCommands)
{
    form.tuval()->YeniBos(30, 20);
    form.tuval()->SetArac(arSecim);
    form.tuval()->MouseDown(mbLeft, 0, 0, 0); // a rubber band of 12 x 9
    form.tuval()->MouseMove(ssLeft, 12, 9);
    form.tuval()->MouseUp(mbLeft, 0, 12, 9);
    // Painted straight into the picture, so it adds no undo step. It is the one dark pixel among
    // the 64 of the first 8 x 8 block: 255 x 63 / 64 = 251.02, stored as 251.
    form.tuval()->Vodra().Canvas().SetPixel(0, 0, clBlack); // 255 x 63 / 64 in each channel
    press(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    // (7, 7) is the far corner of the same block. It was white, so 251 shows that the black pixel
    // was averaged over the whole block.
    EXPECT_EQ(PikselRengi(form.tuval()->Vodra(), 7, 7), RGBColor(251, 251, 251));
    EXPECT_EQ(form.tuval()->undoCount(), 1);

    // Of another size than the 30 x 20 document, so the new width and height prove the
    // replacement.
    clipboard().SetBitmap(*BosBitmap(7, 4, clRed));
    dialogs->answerMessageBox(IDNO); // the hiding is not kept
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form.tuval()->Vodra().Width(), 7);
    EXPECT_EQ(form.tuval()->Vodra().Height(), 4);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Adsız - Vodra"));
}

TEST_F(MenuTest, CtrlPWithoutPrinterTellsSo)
{
    // What appears depends on the machine: the print dialog where a printer is installed,
    // otherwise a message. Only the print dialog needs its answer queued here.
    if (hasInstalledPrinter())
        dialogs->cancelPrint();
    press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked()[0].kind,
        hasInstalledPrinter() ? DialogKind::Print : DialogKind::MessageBox);
}

TEST_F(MenuTest, AboutShowsFiveLinesWithInformationIcon)
{
    // The fifth menu and its only item, by their positions in the table.
    form.menu()->actions().at(4)->menu()->actions().at(0)->trigger();
    ASSERT_EQ(dialogs->asked().size(), 1u);
    const AskedDialog& box = dialogs->asked()[0];
    EXPECT_EQ(box.kind, DialogKind::MessageBox);
    EXPECT_EQ(box.caption, QStringLiteral("Hakkında"));
    EXPECT_EQ(box.flags, MB_OK | MB_ICONINFORMATION);
    // Fixes the number as well as the names: MB_OK is 0, so only the icon's bit remains.
    EXPECT_EQ(box.flags, 0x40);
    // The version macro is a string literal that the compiler joins with its neighbours. The third
    // of the five lines is empty, and the last has no line break after it.
    EXPECT_EQ(box.text,
        QStringLiteral("Vodra " VODRA_VERSION "\r\nMaruvex\r\n\r\n"
                       "Kısayollar: Ctrl+tekerlek yakınlaştırır, Shift ile kare/daire/45°,\r\n"
                       "sol tık birincil, sağ tık ikincil renk; seçimi Ctrl ile sürükleyince "
                       "kopyası taşınır."));
}

TEST_F(MenuTest, ExitAsksAboutChangesAndCancelKeepsTheWindow)
{
    // Without an unsaved change the exit would not ask at all.
    stroke();
    QAction* exit = menuAt(0)->actions().last();
    // One answer is queued for each exit. The first keeps the window open, and the second is
    // queued only after that has been checked.
    dialogs->answerMessageBox(IDCANCEL);
    exit->trigger();
    EXPECT_TRUE(form.isVisible());

    dialogs->answerMessageBox(IDNO);
    exit->trigger();
    EXPECT_FALSE(form.isVisible());
    // The second exit asks again, so cancelling the first did not make the document count as
    // saved.
    ASSERT_EQ(dialogs->asked().size(), 2u);
    EXPECT_EQ(dialogs->asked()[1].text, QStringLiteral("Değişiklikler kaydedilsin mi?"));
}

TEST_F(MenuTest, ExitWithoutChangesClosesWithoutAsking)
{
    // Exit is the last item of the first menu. No answer is queued, as no question may come.
    menuAt(0)->actions().last()->trigger();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(dialogs->asked().empty());
}

} // namespace
