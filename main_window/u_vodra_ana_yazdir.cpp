// SPDX-License-Identifier: GPL-3.0-or-later
// File > Print.
#include "u_vodra_ana.h"

#include "platform_printer.h"
#include "u_vodra_iletiler.h"

#include <QPrinter>

// Prints FTuval's picture only when a printer is installed and the user accepts the print dialog;
// SecimiIsle runs after both checks, so a refused print leaves FTuval untouched.
void TAnaForm::MiYazdir(QObject*)
{
    if (!hasInstalledPrinter()) {
        dialogs().MessageBox(noPrinterText(), noPrinterCaption(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::unique_ptr<QPrinter> printer = makePrinter();
    if (!dialogs().Print(*printer))
        return;
    FTuval->SecimiIsle();
    printer->setDocName(windowTitle()); // the job's name in the queue
    printImage(*printer, FTuval->Vodra());
}
