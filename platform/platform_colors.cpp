// System colours come from the application palette, so they follow the desktop theme.
#include "platform_graphics.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// An index without a case gets the Window colour, so an unknown one still yields a colour.
QColor systemColor(int index)
{
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case 5: return palette.color(QPalette::Base);
    case 8: return palette.color(QPalette::Text);
    case 13: return palette.color(QPalette::Highlight);
    case 14: return palette.color(QPalette::HighlightedText);
    case 15: return palette.color(QPalette::Button);
    case 16: return palette.color(QPalette::Dark);
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);
    case 18: return palette.color(QPalette::ButtonText);
    default: return palette.color(QPalette::Window);
    }
}

} // namespace

TColor ColorToRGB(TColor color)
{
    // A non-negative value is already plain RGB. A negative one carries the system index in its
    // low byte: bits 0x80000005 give index 5, the Base colour.
    if (color >= 0)
        return color;
    const QColor c = systemColor(color & 0xFF);
    return RGBColor(c.red(), c.green(), c.blue());
}
