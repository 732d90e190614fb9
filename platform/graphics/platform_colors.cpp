// SPDX-License-Identifier: GPL-3.0-or-later
// System colours come from the application palette, so they follow the desktop theme.
#include "platform_graphics.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

struct SystemColour {
    int index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Desktop colour indices and the palette roles that play their part.
constexpr SystemColour systemColours[] = {
    { 4, QPalette::Active, QPalette::Window }, // menu
    { 5, QPalette::Active, QPalette::Base }, // window
    { 7, QPalette::Active, QPalette::WindowText }, // menu text
    { 8, QPalette::Active, QPalette::Text }, // window text
    { 13, QPalette::Active, QPalette::Highlight },
    { 14, QPalette::Active, QPalette::HighlightedText },
    { 15, QPalette::Active, QPalette::Button }, // button face
    { 16, QPalette::Active, QPalette::Dark }, // button shadow
    { 17, QPalette::Disabled, QPalette::Text }, // grey text
    { 18, QPalette::Active, QPalette::ButtonText },
    { 20, QPalette::Active, QPalette::Light }, // button highlight
    { 21, QPalette::Active, QPalette::Shadow }, // dark shadow
    { 22, QPalette::Active, QPalette::Midlight }, // light
    { 23, QPalette::Active, QPalette::ToolTipText }, // info text
    { 24, QPalette::Active, QPalette::ToolTipBase }, // info background
};

QColor systemColour(int index)
{
    const QPalette palette = QGuiApplication::palette();
    for (const SystemColour& c : systemColours) {
        if (c.index == index)
            return palette.color(c.group, c.role);
    }
    return palette.color(QPalette::Window);
}

} // namespace

TColor ColorToRGB(TColor color)
{
    if (color >= 0)
        return color;
    const QColor c = systemColour(color & 0xFF);
    return RGBColor(c.red(), c.green(), c.blue());
}

std::uint32_t pixelWord(TColor color)
{
    const TColor c = ColorToRGB(color);
    return 0xFF000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8)
        | std::uint32_t(GetBValue(c));
}
