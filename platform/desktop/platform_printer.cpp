// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_printer.h"

#include <algorithm>
#include <cmath>

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// The largest print size: 96 image pixels per inch.
constexpr double referenceDpi = 96.0;

// Passes width and height, because QRect's own right and bottom edges are inclusive while
// printRectFor() returns exclusive ones.
QRect qRectFrom(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

} // namespace

bool hasInstalledPrinter() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

std::unique_ptr<QPrinter> makePrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QPageLayout layout = printer->pageLayout();
    // The smallest margins the printer allows give printImage() the largest page area; they must
    // be passed in the layout's own units.
    printer->setPageMargins(layout.minimumMargins(), layout.units());
    return printer;
}

TRect printRectFor(int imageW, int imageH, int pageW, int pageH, int dpiX, int dpiY)
{
    if (imageW <= 0 || imageH <= 0 || pageW <= 0 || pageH <= 0)
        return {};
    // Fits the image whole, then caps the scale. At 600 dpi the cap is 6.25: a 960 x 480 image on
    // a 4800 x 6600 page scales by min(5, 13.75) = 5 and lands centred at (0, 2100) to (4800,
    // 4500).
    double s = std::min(double(pageW) / imageW, double(pageH) / imageH);
    s = std::min(s, std::min(dpiX, dpiY) / referenceDpi);
    const int ow = int(std::nearbyint(imageW * s));
    const int oh = int(std::nearbyint(imageH * s));
    const int ox = (pageW - ow) / 2;
    const int oy = (pageH - oh) / 2;
    return { ox, oy, ox + ow, oy + oh };
}

void printBitmap(QPrinter& printer, const TBitmap& bitmap, const TRect& where)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw PlatformError(ErrorKind::PrintNotStarted);
    // Enlarged pixels keep hard edges instead of being blended.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The job goes out as PDF, which would otherwise carry the pixels as JPEG.
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.drawImage(qRectFrom(where), bitmap.view());
    // Failure can surface only when the job is closed, so it is aborted before the error is
    // thrown.
    if (!painter.end()) {
        printer.abort();
        throw PlatformError(ErrorKind::PrintNotFinished);
    }
}

void printImage(QPrinter& printer, const TBitmap& bitmap)
{
    const TRect where = printRectFor(bitmap.Width(), bitmap.Height(), printer.width(),
        printer.height(), printer.logicalDpiX(), printer.logicalDpiY());
    printBitmap(printer, bitmap, where);
}
