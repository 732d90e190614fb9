// SPDX-License-Identifier: GPL-3.0-or-later
// TextOut through QPainter with antialiasing. On bitmaps the painter works on view(), which
// shares the pixels, and the font size is turned into pixels at 96 dots per inch as on the
// desktop the bitmaps are meant for; a borrowed painter uses its device's own resolution.
#include "platform_graphics.h"

#include <algorithm>
#include <cstdlib>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int bitmapDpi = 96;
// Text placed farther out than this cannot reach any surface we draw on.
constexpr int farPosition = 1 << 24;

// Points to pixels, rounding halves away from zero; a negative size already counts pixels.
int pixelHeight(int size)
{
    if (size < 0)
        return -size;
    return int((std::int64_t(size) * bitmapDpi * 2 + 72) / (72 * 2));
}

QFont qtFont(const TFont& font, bool atBitmapDpi)
{
    QFont f(font.Name);
    if (atBitmapDpi)
        f.setPixelSize(std::max(pixelHeight(font.Size), 1));
    else if (font.Size < 0)
        f.setPixelSize(-font.Size);
    else
        f.setPointSize(std::max(font.Size, 1));
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    f.setStyleStrategy(
        font.Quality == fqNonAntialiased ? QFont::NoAntialias : QFont::PreferAntialias);
    return f;
}

// Draws the text and returns the area it may have touched.
QRect drawText(QPainter& painter, int X, int Y, const QString& text, const TFont& font,
    const TBrush& brush, bool atBitmapDpi)
{
    painter.setFont(qtFont(font, atBitmapDpi));
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect box(X, Y, metrics.horizontalAdvance(text), metrics.height());
    if (brush.Style == bsSolid)
        painter.fillRect(box, QColor::fromRgb(pixelWord(brush.Color)));
    painter.setRenderHint(QPainter::TextAntialiasing, font.Quality != fqNonAntialiased);
    painter.setPen(QColor::fromRgb(pixelWord(font.Color)));
    const QPoint baseline(X, Y + metrics.ascent());
    painter.drawText(baseline, text);
    return box.united(metrics.boundingRect(text).translated(baseline)).adjusted(-2, -2, 2, 2);
}

// Blending over pixels whose alpha is 0 leaves partial alpha; drawn pixels get 255.
void makeOpaque(TBitmap& bitmap, const QRect& area)
{
    const QRect r = area & QRect(0, 0, bitmap.Width(), bitmap.Height());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            row[x] |= 0xFF000000u;
    }
}

} // namespace

TRect TCanvas::TextOut(int X, int Y, const QString& text)
{
    if (text.isEmpty() || std::abs(std::int64_t(X)) > farPosition
        || std::abs(std::int64_t(Y)) > farPosition)
        return TRect {};
    QRect touched;
    if (bitmap) {
        QImage image = bitmap->view();
        if (image.isNull())
            return TRect {};
        {
            QPainter painter(&image);
            touched = drawText(painter, X, Y, text, Font, Brush, true);
        }
        if (bitmap->PixelFormat() == pf32bit)
            makeOpaque(*bitmap, touched);
    } else if (external) {
        external->save();
        touched = drawText(*external, X, Y, text, Font, Brush, false);
        external->restore();
    }
    return TRect { touched.left(), touched.top(), touched.left() + touched.width(),
        touched.top() + touched.height() };
}
