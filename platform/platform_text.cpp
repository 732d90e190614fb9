// TextOut through QPainter with antialiasing. On bitmaps the painter works on view(), which
// shares the pixels, and the font size is turned into pixels at 96 dots per inch as on the
// desktop the bitmaps are meant for; a borrowed painter uses its device's own resolution.
#include "platform_graphics.h"
#include "platform_raster_canvas.h"

#include <algorithm>
#include <cstdlib>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int bitmapDpi = 96;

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
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void drawText(QPainter& painter, int X, int Y, const QString& text, const TFont& font,
    const TBrush& brush, bool atBitmapDpi)
{
    painter.setFont(qtFont(font, atBitmapDpi));
    const QFontMetrics metrics = painter.fontMetrics();
    if (brush.Style == bsSolid) {
        painter.fillRect(QRect(X, Y, metrics.horizontalAdvance(text), metrics.height()),
            QColor::fromRgb(pixelWord(brush.Color)));
    }
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(QColor::fromRgb(pixelWord(font.Color)));
    painter.drawText(QPoint(X, Y + metrics.ascent()), text);
}

} // namespace

void TCanvas::TextOut(int X, int Y, const QString& text)
{
    if (text.isEmpty())
        return;
    if (bitmap) {
        QImage image = bitmap->view();
        if (image.isNull())
            return;
        QPainter painter(&image);
        drawText(painter, X, Y, text, Font, Brush, true);
        return;
    }
    if (!external)
        return;
    external->save();
    drawText(*external, X, Y, text, Font, Brush, false);
    external->restore();
}
