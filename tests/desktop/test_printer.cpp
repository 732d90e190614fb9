// SPDX-License-Identifier: GPL-3.0-or-later
// Where the image lands on the page, and real print jobs written as PDF and turned back into
// pixels with pdftoppm.
#include <gtest/gtest.h>

#include "bitmap_compare.h"
#include "external_tools.h"
#include "platform_printer.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdlib>

struct PrintRectCase {
    const char* name;
    int imageW, imageH, pageW, pageH, dpiX, dpiY;
    TRect expected;
};

class PrintRect : public ::testing::TestWithParam<PrintRectCase> { };

TEST_P(PrintRect, CentredShrunkToFitAndAtMost96PixelsPerInch)
{
    const PrintRectCase& c = GetParam();
    EXPECT_EQ(printRectFor(c.imageW, c.imageH, c.pageW, c.pageH, c.dpiX, c.dpiY), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Printer, PrintRect,
    ::testing::Values(
        // 96 x 96 at 600 dpi on a Letter page: one inch, centred.
        PrintRectCase { .name = "one_inch_at_600_dpi",
            .imageW = 96,
            .imageH = 96,
            .pageW = 5100,
            .pageH = 6600,
            .dpiX = 600,
            .dpiY = 600,
            .expected = { 2250, 3000, 2850, 3600 } },
        // A small image is not blown up past 96 pixels per inch.
        PrintRectCase { .name = "small_image_keeps_96_per_inch",
            .imageW = 10,
            .imageH = 20,
            .pageW = 2480,
            .pageH = 3508,
            .dpiX = 300,
            .dpiY = 300,
            .expected = { 1224, 1723, 1255, 1785 } },
        // Larger than the page: shrunk in its own ratio to the page width, centred vertically.
        PrintRectCase { .name = "wide_image_fills_the_width",
            .imageW = 4000,
            .imageH = 1000,
            .pageW = 2000,
            .pageH = 3000,
            .dpiX = 300,
            .dpiY = 300,
            .expected = { 0, 1250, 2000, 1750 } },
        // Taller than the page: full height; (1001 - 500) / 2 truncates to 250.
        PrintRectCase { .name = "tall_image_fills_the_height_odd_remainder",
            .imageW = 1000,
            .imageH = 2000,
            .pageW = 1001,
            .pageH = 1000,
            .dpiX = 600,
            .dpiY = 600,
            .expected = { 250, 0, 750, 1000 } },
        // The lower of the two resolutions sets the limit.
        PrintRectCase { .name = "lower_resolution_limits",
            .imageW = 96,
            .imageH = 96,
            .pageW = 5000,
            .pageH = 5000,
            .dpiX = 600,
            .dpiY = 1200,
            .expected = { 2200, 2200, 2800, 2800 } },
        // Scale 1.5: 1.5 rounds to 2, 4.5 to 4 (halves to even); (11 - 2) / 2 truncates to 4.
        PrintRectCase { .name = "halves_round_to_even",
            .imageW = 1,
            .imageH = 3,
            .pageW = 11,
            .pageH = 100,
            .dpiX = 144,
            .dpiY = 144,
            .expected = { 4, 48, 6, 52 } },
        PrintRectCase { .name = "empty_image",
            .imageW = 0,
            .imageH = 10,
            .pageW = 1000,
            .pageH = 1000,
            .dpiX = 300,
            .dpiY = 300,
            .expected = { 0, 0, 0, 0 } },
        PrintRectCase { .name = "empty_page",
            .imageW = 10,
            .imageH = 10,
            .pageW = 0,
            .pageH = 1000,
            .dpiX = 300,
            .dpiY = 300,
            .expected = { 0, 0, 0, 0 } },
        // 96 x 96 pixels at 600 dpi: one inch, centred.
        PrintRectCase { .name = "one_inch_at_600_dpi_narrower_page",
            .imageW = 96,
            .imageH = 96,
            .pageW = 4800,
            .pageH = 6600,
            .dpiX = 600,
            .dpiY = 600,
            .expected = { 2100, 3000, 2700, 3600 } },
        // Wider than the page: shrunk to the page width, in its own ratio, centred vertically.
        PrintRectCase { .name = "shrunk_to_page_width",
            .imageW = 2000,
            .imageH = 1000,
            .pageW = 1000,
            .pageH = 1400,
            .dpiX = 300,
            .dpiY = 300,
            .expected = { 0, 450, 1000, 950 } },
        // Taller than the page: full height, 877 wide; (2480 - 877) / 2 truncates to 801.
        PrintRectCase { .name = "shrunk_to_page_height",
            .imageW = 1000,
            .imageH = 4000,
            .pageW = 2480,
            .pageH = 3508,
            .dpiX = 300,
            .dpiY = 300,
            .expected = { 801, 0, 1678, 3508 } },
        // The lower of the two resolutions limits the size.
        PrintRectCase { .name = "lower_vertical_resolution_limits",
            .imageW = 192,
            .imageH = 96,
            .pageW = 10000,
            .pageH = 10000,
            .dpiX = 600,
            .dpiY = 300,
            .expected = { 4700, 4850, 5300, 5150 } },
        // Scale 0.5: 2.5 rounds to 2 and 0.5 to 0 (halves to even).
        PrintRectCase { .name = "half_scale_rounds_halves_to_even",
            .imageW = 5,
            .imageH = 1,
            .pageW = 1000,
            .pageH = 1000,
            .dpiX = 48,
            .dpiY = 48,
            .expected = { 499, 500, 501, 500 } },
        // Exactly the page at the resolution limit.
        PrintRectCase { .name = "fits_exactly",
            .imageW = 960,
            .imageH = 480,
            .pageW = 3000,
            .pageH = 1500,
            .dpiX = 300,
            .dpiY = 300,
            .expected = { 0, 0, 3000, 1500 } }),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A one-inch page at 384 dpi with a half-inch left margin: the printable area is 192 x 384
// printer pixels starting at x = 192.
void setUpPdf(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setResolution(384);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(1, 1), QPageSize::Inch),
        QPageLayout::Portrait, QMarginsF(0.5, 0, 0, 0), QPageLayout::Inch));
}

// Eight distinct colours, 4 x 2.
std::unique_ptr<TBitmap> testPattern()
{
    return BitmapFromRows(
        { { 0xFF0000, 0x00FF00, 0x0000FF, 0x000000 }, { 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080 } });
}

} // namespace

TEST(PrintJob, LandsCentredOnThePrintableAreaWithSharpPixels)
{
    SKIP_UNLESS_INSTALLED("pdftoppm");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("job.pdf");
    QPrinter printer(QPrinter::HighResolution);
    setUpPdf(printer, pdf);
    ASSERT_EQ(printer.width(), 192);
    ASSERT_EQ(printer.height(), 384);
    auto image = testPattern();
    printImage(printer, *image);

    const QImage page = renderPdfPage(pdf, 384);
    ASSERT_FALSE(page.isNull()) << "pdftoppm could not render the job";
    ASSERT_EQ(page.size(), QSize(384, 384));
    // Scale 4 (96 per inch at 384 dpi): a 16 x 8 area at x 192 + (192 - 16) / 2, y (384 - 8) / 2.
    const TRect expected = printRectFor(4, 2, 192, 384, 384, 384);
    ASSERT_EQ(expected, (TRect { 88, 188, 104, 196 }));
    // Every printer pixel of the area has exactly its image pixel's colour (no smoothing, also
    // where two colours meet); everything a pixel or more away is paper. The rasterizer may
    // round the area's own outer edge either way, so that one-pixel ring is not judged.
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const int ix = x - 192 - expected.Left, iy = y - expected.Top;
            const std::uint32_t got = page.pixel(x, y) & 0xFFFFFF;
            if (ix >= 1 && ix < 15 && iy >= 1 && iy < 7) {
                ASSERT_EQ(got, RgbAt(*image, ix / 4, iy / 4)) << "page pixel " << x << ", " << y;
            } else if (ix < -1 || ix > 16 || iy < -1 || iy > 8) {
                ASSERT_EQ(got, 0xFFFFFFu) << "page pixel " << x << ", " << y;
            }
        }
    }
}

TEST(PrintJob, FailingJobThrowsAPlatformError)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPdf(printer, "/nonexistent-folder/job.pdf");
    auto image = testPattern();
    try {
        printImage(printer, *image);
        ADD_FAILURE() << "printed";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::PrintNotStarted) << errorKindName(error.kind());
    }
}

// No print server for this process: the default printer is Qt's PDF output, whose own default
// margins lie inside a printable area that is the whole page.
const bool noPrintServer = setenv("CUPS_SERVER", "/nonexistent/vodra-test/cups.sock", 1) == 0;

TEST(PrintJob, PrinterPrintsOnItsWholePrintableArea)
{
    SKIP_UNLESS_INSTALLED("pdftoppm");
    ASSERT_TRUE(noPrintServer);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("wide.pdf");
    const std::unique_ptr<QPrinter> printer = makePrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    ASSERT_EQ(printer->pageLayout().minimumMargins(), QMarginsF());
    // Far wider than the page: shrunk to the page's full width.
    TBitmap image;
    image.SetSize(4000, 10);
    image.Canvas().Brush.Color = clBlack;
    image.Canvas().FillRect({ 0, 0, 4000, 10 });
    printImage(*printer, image);

    const QImage page = renderPdfPage(pdf, 72);
    ASSERT_FALSE(page.isNull()) << "pdftoppm could not render the job";
    const QRect full = printer->pageLayout().fullRectPixels(72);
    ASSERT_EQ(page.size(), full.size());
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if ((page.pixel(x, y) & 0xFFFFFF) < 0x808080)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.left(), 1);
    EXPECT_GE(ink.right(), page.width() - 2);
    EXPECT_NEAR(ink.center().y(), page.height() / 2.0, 2);
}
