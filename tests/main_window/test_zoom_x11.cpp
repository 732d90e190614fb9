// SPDX-License-Identifier: GPL-3.0-or-later
// The wheel and the keypad zoom keys as Qt's xcb platform hands them over: ctest runs this on a
// private Xvfb, where the window mends what that platform alone does; anywhere else it skips.
#include "shown_form.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace {

class X11Zoom : public ShownForm {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs Qt's xcb platform; ctest runs this on its own Xvfb";
        ShownForm::SetUp();
    }
};

// X11 reports Alt+wheel as a sideways wheel; Alt does not change what the wheel does here.
TEST_F(X11Zoom, AltWheelAsX11ReportsItScrollsVertically)
{
    tuval().SetZum(2);
    hbar()->setValue(300);
    vbar()->setValue(300);
    wheel(form->tuval(), { 50, 50 }, 0, Qt::AltModifier, { -40, 0 });
    EXPECT_EQ(QPoint(hbar()->value(), vbar()->value()), QPoint(300, 340));
    EXPECT_EQ(tuval().Zum(), 2);
}

TEST_F(X11Zoom, CtrlAltWheelAsX11ReportsItZooms)
{
    wheel(form->tuval(), { 50, 50 }, 0, Qt::ControlModifier | Qt::AltModifier, { 120, 0 });
    EXPECT_EQ(tuval().Zum(), 2);
    wheel(form->tuval(), { 50, 50 }, 120, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(tuval().Zum(), 4);
}

// X11 key events carry a native scan code, and Qt's X11 shortcut matching then misses the
// keypad items; the window must answer them when Qt asks whether it overrides the shortcut.
struct KeypadKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int zoomAfter; // from 2
    bool taken;
};

void PrintTo(const KeypadKey& value, std::ostream* os) { *os << value.name; }

class KeypadZoom : public X11Zoom, public ::testing::WithParamInterface<KeypadKey> { };

TEST_P(KeypadZoom, TheOverrideStepTriggersTheKeypadItemOnce)
{
    tuval().SetZum(2);
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    const quint32 scanCode = GetParam().key == Qt::Key_Plus ? 86 : 82; // KP_Add, KP_Subtract
    QKeyEvent override(QEvent::ShortcutOverride, GetParam().key, GetParam().modifiers, scanCode, 0,
        0, GetParam().key == Qt::Key_Plus ? "+" : "-");
    override.ignore();
    QApplication::sendEvent(focus, &override);
    EXPECT_EQ(tuval().Zum(), GetParam().zoomAfter);
    EXPECT_EQ(override.isAccepted(), GetParam().taken);
    EXPECT_EQ(panel(2), QString::asprintf("%%%d", GetParam().zoomAfter * 100));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeypadZoom,
    ::testing::Values(KeypadKey { "ctrl_plus_in", Qt::Key_Plus,
                          Qt::ControlModifier | Qt::KeypadModifier, 4, true },
        KeypadKey {
            "ctrl_minus_out", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 1, true },
        KeypadKey { "plus_alone", Qt::Key_Plus, Qt::KeypadModifier, 2, false },
        KeypadKey { "ctrl_shift_plus", Qt::Key_Plus,
            Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier, 2, false },
        KeypadKey { "main_row_ctrl_plus", Qt::Key_Plus, Qt::ControlModifier, 2, false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
