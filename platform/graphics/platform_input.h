// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse buttons and modifier sets as plain values, so tool code never sees a Qt event type.
#pragma once

#include <cstdint>

#include <Qt>

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// Bit set of modifiers and held buttons.
enum TShiftFlag : std::uint8_t {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32
};
using TShiftState = std::uint8_t;

// Buttons other than left and right (back, forward...) count as the middle one.
inline TMouseButton mouseButtonFrom(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    default:
        return mbMiddle;
    }
}

inline TShiftState shiftStateFrom(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {})
{
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}
