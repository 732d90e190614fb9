// SPDX-License-Identifier: GPL-3.0-or-later
// File > Print in the window when no printer is installed (test_print_queue.cpp prints through
// a queue; where the document lands on the page is the printer's own test).
#include "bitmap_compare.h"
#include "platform_clipboard.h"
#include "platform_printer.h"
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"
#include "u_vodra_islem.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// No print server at all for this process, whatever the machine has: the queue list is empty.
const bool noPrintServer = setenv("CUPS_SERVER", "/nonexistent/vodra-test/cups.sock", 1) == 0;

// A window whose document has a floating selection, which printing commits.
class PrintCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.tuval()->YeniBos(60, 40);
        auto red = BosBitmap(10, 10, clRed);
        clipboard().SetBitmap(*red);
        form.tuval()->Yapistir();
        ASSERT_NE(form.tuval()->SecimBmp(), nullptr);
    }

    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    TAnaForm form;
};

TEST_F(PrintCommand, WithoutPrinterOnlyTellsSo)
{
    ASSERT_TRUE(noPrintServer);
    ASSERT_FALSE(hasInstalledPrinter());
    form.MiYazdir(nullptr);
    ASSERT_EQ(dialogs->asked().size(), 1u);
    const AskedDialog& box = dialogs->asked()[0];
    EXPECT_EQ(box.kind, DialogKind::MessageBox);
    EXPECT_EQ(box.text, QStringLiteral("Yüklü yazıcı bulunamadı."));
    EXPECT_EQ(box.caption, QStringLiteral("Yazdır"));
    EXPECT_EQ(box.flags, MB_ICONINFORMATION);
    EXPECT_NE(form.tuval()->SecimBmp(), nullptr); // nothing committed
}

} // namespace
