// File > Print: where the document lands on the page, and the command in the window when no
// printer is installed (test_print_queue.cpp prints through a queue).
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

struct PrintRectCase {
    const char* name;
    int imageWidth, imageHeight;
    int pageWidth, pageHeight;
    int dpiX, dpiY;
    TRect expected;
};

const PrintRectCase PRINT_RECTS[] = {
    // 96 x 96 pixels at 600 dpi: one inch, centred.
    { .name = "one_inch_at_600_dpi",
        .imageWidth = 96,
        .imageHeight = 96,
        .pageWidth = 4800,
        .pageHeight = 6600,
        .dpiX = 600,
        .dpiY = 600,
        .expected = { 2100, 3000, 2700, 3600 } },
    // Wider than the page: shrunk to the page width, in its own ratio, centred vertically.
    { .name = "shrunk_to_page_width",
        .imageWidth = 2000,
        .imageHeight = 1000,
        .pageWidth = 1000,
        .pageHeight = 1400,
        .dpiX = 300,
        .dpiY = 300,
        .expected = { 0, 450, 1000, 950 } },
    // Taller than the page: full height, 877 wide; (2480 - 877) / 2 truncates to 801.
    { .name = "shrunk_to_page_height",
        .imageWidth = 1000,
        .imageHeight = 4000,
        .pageWidth = 2480,
        .pageHeight = 3508,
        .dpiX = 300,
        .dpiY = 300,
        .expected = { 801, 0, 1678, 3508 } },
    // The lower of the two resolutions limits the size.
    { .name = "lower_resolution_limits",
        .imageWidth = 192,
        .imageHeight = 96,
        .pageWidth = 10000,
        .pageHeight = 10000,
        .dpiX = 600,
        .dpiY = 300,
        .expected = { 4700, 4850, 5300, 5150 } },
    // Scale 0.5: 2.5 rounds to 2 and 0.5 to 0 (halves to even).
    { .name = "halves_round_to_even",
        .imageWidth = 5,
        .imageHeight = 1,
        .pageWidth = 1000,
        .pageHeight = 1000,
        .dpiX = 48,
        .dpiY = 48,
        .expected = { 499, 500, 501, 500 } },
    // Exactly the page at the resolution limit.
    { .name = "fits_exactly",
        .imageWidth = 960,
        .imageHeight = 480,
        .pageWidth = 3000,
        .pageHeight = 1500,
        .dpiX = 300,
        .dpiY = 300,
        .expected = { 0, 0, 3000, 1500 } },
};

class PrintRect : public ::testing::TestWithParam<PrintRectCase> { };

TEST_P(PrintRect, CentredShrunkAndAtMost96PixelsPerInch)
{
    const PrintRectCase& c = GetParam();
    const TRect r
        = printRectFor(c.imageWidth, c.imageHeight, c.pageWidth, c.pageHeight, c.dpiX, c.dpiY);
    EXPECT_EQ(r.Left, c.expected.Left);
    EXPECT_EQ(r.Top, c.expected.Top);
    EXPECT_EQ(r.Right, c.expected.Right);
    EXPECT_EQ(r.Bottom, c.expected.Bottom);
}

INSTANTIATE_TEST_SUITE_P(Table, PrintRect, ::testing::ValuesIn(PRINT_RECTS),
    [](const ::testing::TestParamInfo<PrintRectCase>& info) {
        return std::string(info.param.name);
    });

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
