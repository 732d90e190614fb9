// SPDX-License-Identifier: GPL-3.0-or-later
// Tool letters and Esc, seen by the window before the focused control.
#include "shown_form.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <vector>

namespace {

// A control of the window that has the focus and records the keys that reach it.
class KeyRecorder : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Qt key codes in order of arrival. A key the window consumes first never gets here, so an
    // empty list proves consumption and the size counts what was passed on.
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Recorded before the base class acts, so keys the line edit has no use for, such as F1,
        // are counted as well.
        keys.push_back(event->key());
        QLineEdit::keyPressEvent(event);
    }
};

// Puts a recording control in the tool column, gives it the focus and starts from the rounded
// rectangle. Tests send keys to the focused widget, then check the chosen tool and what the
// recorder received, which separates keys the window used from keys it let through.
class Keys : public ShownForm {
protected:
    void SetUp() override
    {
        ShownForm::SetUp();
        // The tool column is the parent and owns the recorder, so nothing here deletes it.
        focused = new KeyRecorder(form->araclar());
        focused->setGeometry(0, 440, 70, 20);
        focused->show();
        // The window must be active before the control can take the focus, and the pending events
        // must run before the focus is checked.
        QApplication::setActiveWindow(form.get());
        focused->setFocus();
        QApplication::processEvents();
        // A fatal failure in SetUp skips the test body, which would otherwise send its keys to the
        // wrong widget.
        ASSERT_EQ(QApplication::focusWidget(), focused);
        // Start from a tool no letter selects.
        QTest::mouseClick(form->aracDugme(arYuvarlakDikdortgen), Qt::LeftButton);
    }

    // Sends a bare key press, with no text and no release, to whatever has the focus at that
    // moment. Delivery is synchronous, so results can be checked right after the call and the
    // event can live on the stack.
    void press(int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    }

    // Three places must agree: the canvas's tool, the buttons and status panel 3. Exactly one
    // button may be checked, and its index must equal the TArac value.
    void expectTool(TArac tool, const QString& text)
    {
        EXPECT_EQ(tuval().Arac(), tool);
        for (int i = 0; i < ARAC_SAYISI; ++i)
            EXPECT_EQ(form->aracDugme(i)->isChecked(), i == tool) << i;
        EXPECT_EQ(panel(3), text);
    }

    KeyRecorder* focused = nullptr;
};

struct Letter {
    const char* name;
    Qt::Key key;
    TArac tool;
    const char* text;
    const char* menu = nullptr; // the menu whose access key the letter is, with Alt
};

void PrintTo(const Letter& value, std::ostream* os) { *os << value.name; }

// Keys already derives from testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ToolLetter : public Keys, public ::testing::WithParamInterface<Letter> { };

TEST_P(ToolLetter, ChoosesTheToolLikeAClickAndIsConsumed)
{
    press(GetParam().key);
    expectTool(GetParam().tool, QString::fromUtf8(GetParam().text));
    EXPECT_TRUE(focused->keys.empty());
}

TEST_P(ToolLetter, ShiftDoesNotMatter)
{
    press(GetParam().key, Qt::ShiftModifier);
    expectTool(GetParam().tool, QString::fromUtf8(GetParam().text));
}

// Ctrl alone would reach the menu's shortcuts (Ctrl+S saves): Ctrl is tested together with Alt.
TEST_P(ToolLetter, CtrlOrAltLeaveTheToolAndPassTheKeyOn)
{
    // In the table this branch is taken for R alone, whose Alt combination belongs to "&Resim". It
    // returns early, so the other modifier combinations are not tried for that letter.
    if (GetParam().menu) {
        // Alt with the letter opens the menu it is the access key of, and chooses no tool.
        press(GetParam().key, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        // The title keeps its ampersand, so the expected text includes it.
        EXPECT_EQ(static_cast<QMenu*>(QApplication::activePopupWidget())->title(),
            QString::fromUtf8(GetParam().menu));
        QApplication::activePopupWidget()->close();
        expectTool(arYuvarlakDikdortgen, "Yuvarlak dikdörtgen");
        EXPECT_TRUE(focused->keys.empty());
        return;
    }
    // The first entry is wrapped because a braced list needs one type: AltModifier alone is an
    // enumerator, while the combined values are already KeyboardModifiers.
    for (Qt::KeyboardModifiers modifiers : { Qt::KeyboardModifiers(Qt::AltModifier),
             Qt::ControlModifier | Qt::AltModifier, Qt::AltModifier | Qt::ShiftModifier }) {
        press(GetParam().key, modifiers);
        expectTool(arYuvarlakDikdortgen, "Yuvarlak dikdörtgen");
    }
    // Three combinations and three recorded keys: every one was passed on.
    EXPECT_EQ(focused->keys.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Table, ToolLetter,
    ::testing::Values(Letter { "P_pen", Qt::Key_P, arKalem, "Kalem (P)" },
        Letter { "B_brush", Qt::Key_B, arFirca, "Fırça (B)" },
        Letter { "E_eraser", Qt::Key_E, arSilgi, "Silgi (E)" },
        Letter { "L_line", Qt::Key_L, arCizgi, "Çizgi (L)" },
        Letter { "R_rectangle", Qt::Key_R, arDikdortgen, "Dikdörtgen (R)", "&Resim" },
        Letter { "O_ellipse", Qt::Key_O, arElips, "Elips (O)" },
        Letter { "F_fill", Qt::Key_F, arDolgu, "Dolgu kovası (F)" },
        Letter { "T_text", Qt::Key_T, arMetin, "Metin (T)" },
        Letter { "I_picker", Qt::Key_I, arDamlalik, "Renk damlalığı (I)" },
        Letter { "S_selection", Qt::Key_S, arSecim, "Seçim (S)" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Keys, TypedLettersInEitherCaseChooseTheTool)
{
    // Unlike press, keyClick also carries the typed character, so the empty text checked at the
    // end shows that the letters were not inserted into the line edit.
    QTest::keyClick(focused, 'p');
    expectTool(arKalem, "Kalem (P)");
    QTest::keyClick(focused, 'E', Qt::ShiftModifier);
    expectTool(arSilgi, "Silgi (E)");
    EXPECT_TRUE(focused->text().isEmpty());
}

TEST_F(Keys, CtrlLetterWithoutAShortcutSelectsNothing)
{
    QTest::keyClick(focused, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(focused, Qt::Key_B, Qt::ControlModifier);
    expectTool(arYuvarlakDikdortgen, "Yuvarlak dikdörtgen");
}

TEST_F(Keys, OtherLettersAndKeysPassThrough)
{
    // Holds the 16 letters that are no tool's, which with the table's ten make up the alphabet,
    // plus a digit, space, an arrow and a function key.
    const int others[] = { Qt::Key_A, Qt::Key_C, Qt::Key_D, Qt::Key_G, Qt::Key_H, Qt::Key_J,
        Qt::Key_K, Qt::Key_M, Qt::Key_N, Qt::Key_Q, Qt::Key_U, Qt::Key_V, Qt::Key_W, Qt::Key_X,
        Qt::Key_Y, Qt::Key_Z, Qt::Key_0, Qt::Key_Space, Qt::Key_Left, Qt::Key_F1 };
    for (int key : others)
        press(key);
    expectTool(arYuvarlakDikdortgen, "Yuvarlak dikdörtgen");
    EXPECT_EQ(focused->keys.size(), std::size(others));
}

TEST_F(Keys, HeldKeyReselectsOnEveryRepeat)
{
    press(Qt::Key_L);
    for (int i = 0; i < 3; ++i) {
        // Clearing the panel makes each repeat visible; otherwise the text left by the first press
        // would satisfy the check even if repeats were ignored.
        form->durumPaneli(3)->setText("");
        press(Qt::Key_L, {}, true);
        EXPECT_EQ(panel(3), "Çizgi (L)") << i;
    }
    EXPECT_TRUE(focused->keys.empty());
}

TEST_F(Keys, ChoosingByKeyEndsASelectionLikeAClick)
{
    press(Qt::Key_S);
    tuval().TumunuSec();
    // Choosing the selection tool again must keep the selection; only the change to the pen below
    // ends it.
    press(Qt::Key_S);
    EXPECT_TRUE(tuval().SecimVar());
    press(Qt::Key_P);
    EXPECT_FALSE(tuval().SecimVar());
}

TEST_F(Keys, EscapeDropsTheSelectionAndReachesTheFocusedControl)
{
    tuval().TumunuSec();
    ASSERT_TRUE(tuval().SecimVar());
    press(Qt::Key_Escape);
    EXPECT_FALSE(tuval().SecimVar());
    // Unlike a tool letter, Esc is acted on and still passed along.
    ASSERT_EQ(focused->keys.size(), 1u);
    EXPECT_EQ(focused->keys[0], Qt::Key_Escape);
}

TEST_F(Keys, EscapeWithCtrlOrAltKeepsTheSelection)
{
    tuval().TumunuSec();
    press(Qt::Key_Escape, Qt::ControlModifier);
    press(Qt::Key_Escape, Qt::AltModifier);
    EXPECT_TRUE(tuval().SecimVar());
    // The same selection has survived Ctrl and Alt; dropping it with Shift shows that Esc could
    // have removed it all along.
    press(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_FALSE(tuval().SecimVar());
}

TEST_F(Keys, WithoutAFocusedControlTheWindowStillSeesTheKeys)
{
    focused->clearFocus();
    // The form takes the focus itself because press needs a focused widget to send to.
    form->setFocus();
    QApplication::processEvents();
    press(Qt::Key_T);
    expectTool(arMetin, "Metin (T)");
}

TEST_F(Keys, TheMenuBarReadingTheKeysAfterAltKeepsThem)
{
    ASSERT_NE(form->menuBar(), nullptr);
    // With the menu bar focused, a letter is meant for picking a menu, so P, otherwise the pen,
    // must leave the tool alone.
    form->menuBar()->setFocus(Qt::MenuBarFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), form->menuBar());
    press(Qt::Key_P);
    expectTool(arYuvarlakDikdortgen, "Yuvarlak dikdörtgen");
}

TEST_F(Keys, KeysOfAnotherWindowAreNotTheWindowsBusiness)
{
    QLineEdit other;
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    QApplication::processEvents();
    QTest::keyClick(&other, 'p');
    expectTool(arYuvarlakDikdortgen, "Yuvarlak dikdörtgen");
    // The typed letter arriving in the other window shows that it was neither used nor swallowed
    // by the form.
    EXPECT_EQ(other.text(), "p");
}

} // namespace
