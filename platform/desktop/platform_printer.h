// SPDX-License-Identifier: GPL-3.0-or-later
// Printing the document: whether a print queue exists, where on the page the image lands, and
// the print job itself.
#pragma once

#include "platform_graphics.h"

#include <memory>

class QPrinter;

// True when the system lists at least one print queue (CUPS).
bool hasInstalledPrinter();

// The default queue at its own resolution, its page the printable area: Qt's default margins
// inside that area are dropped. The print dialog may still change printer, paper and margins.
std::unique_ptr<QPrinter> makePrinter();

// Where a imageW x imageH image prints on a pageW x pageH page (printer pixels, dpiX x dpiY):
// shrunk to fit in its own ratio, never larger than 96 image pixels per inch of the lower
// resolution, centred (offsets truncated). Empty for an empty image or page.
TRect printRectFor(int imageW, int imageH, int pageW, int pageH, int dpiX, int dpiY);

// One page with the bitmap drawn at where (printer pixels, from the printable area's top-left),
// pixels replicated, never smoothed; alpha is ignored. A job that fails is aborted and thrown as
// PlatformError (PrintNotStarted, PrintNotFinished).
void printBitmap(QPrinter& printer, const TBitmap& bitmap, const TRect& where);

// printBitmap at printRectFor the printer's printable area and resolution.
void printImage(QPrinter& printer, const TBitmap& bitmap);
