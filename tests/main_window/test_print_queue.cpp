// SPDX-License-Identifier: GPL-3.0-or-later
// File > Print with a print queue installed: a private CUPS daemon with a PDF printer's queue,
// reached through CUPS_SERVER only by this process. The print dialog's answer points the printer
// at a PDF file, which pdftoppm turns back into pixels.
#include "bitmap_compare.h"
#include "external_tools.h"
#include "platform_application.h"
#include "platform_clipboard.h"
#include "platform_printer.h"
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"
#include "u_vodra_islem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace {

const QString PPD = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// One cupsd for the whole executable, on a socket in a private folder. Its queue has the PDF
// printer's description, and a device that is a file in that folder: a job that reached it
// would stay there instead of landing wherever the machine's cups-pdf puts PDFs.
class PrivateCups {
public:
    PrivateCups()
    {
        if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd")) || !QFile::exists(PPD)) {
            why = "cups or printer-driver-cups-pdf is not installed";
            return;
        }
        const QString root = folder.path();
        for (const char* sub : { "root/ppd", "spool/tmp", "cache", "state", "log" })
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
        // The filters run as the lp user and must reach the spool.
        QFile::setPermissions(root, QFileDevice::Permissions(0x7755));
        QFile::setPermissions(root + QStringLiteral("/spool"), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(
            root + QStringLiteral("/spool/tmp"), QFileDevice::Permissions(0x7777));
        socket = root + QStringLiteral("/cups.sock");
        write(root + QStringLiteral("/root/cupsd.conf"),
            QStringLiteral(
                "Listen %1\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                .arg(socket));
        write(root + QStringLiteral("/root/cups-files.conf"),
            QStringLiteral(
                "SystemGroup root\nServerRoot %1/root\nRequestRoot %1/spool\nTempDir %1/spool/tmp\n"
                "CacheDir %1/cache\nStateDir %1/state\nAccessLog %1/log/access_log\n"
                "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\nFileDevice Yes\n")
                .arg(root));
        daemon.start(QStringLiteral("/usr/sbin/cupsd"),
            { QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/root/cupsd.conf"),
                QStringLiteral("-s"), root + QStringLiteral("/root/cups-files.conf") });
        if (!daemon.waitForStarted(5000)) {
            why = "cupsd did not start";
            return;
        }
        if (!QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000)) {
            why = "cupsd did not open its socket";
            return;
        }
        // Before any print support asks for printers, so libcups talks to this daemon only.
        setenv("CUPS_SERVER", socket.toLocal8Bit().constData(), 1);
        if (!run(QStringLiteral("lpadmin"),
                { QStringLiteral("-p"), QStringLiteral("VodraTest"), QStringLiteral("-v"),
                    QStringLiteral("file://") + root + QStringLiteral("/queue-output"),
                    QStringLiteral("-E"), QStringLiteral("-P"), PPD })) {
            why = "lpadmin could not add the queue";
            return;
        }
        ready = true;
    }

    ~PrivateCups()
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(5000);
        }
    }

    bool ready = false;
    std::string why;

private:
    static void write(const QString& path, const QString& text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    QTemporaryDir folder;
    QString socket;
    QProcess daemon;
};

PrivateCups* cups = nullptr;

// The daemon lives from before the first test to after the last one.
class CupsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { cups = new PrivateCups; }
    void TearDown() override
    {
        delete cups;
        cups = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const cupsEnvironment
    = ::testing::AddGlobalTestEnvironment(new CupsEnvironment);

class PrintQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!cups->ready)
            GTEST_SKIP() << cups->why;
        ASSERT_TRUE(hasInstalledPrinter());
        form.tuval()->YeniBos(192, 96);
        auto red = BosBitmap(96, 48, clRed);
        clipboard().SetBitmap(*red);
        form.tuval()->Yapistir(); // floating at the top-left quarter
        ASSERT_NE(form.tuval()->SecimBmp(), nullptr);
    }

    // The print dialog's answer: print into this PDF file.
    void printInto(const QString& pdf)
    {
        dialogs->answerPrint([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        });
    }

    QTemporaryDir dir;
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    TAnaForm form;
};

TEST_F(PrintQueue, CancelledDialogChangesNothing)
{
    dialogs->cancelPrint();
    form.MiYazdir(nullptr);
    EXPECT_EQ(dialogs->kinds(), std::vector<DialogKind> { DialogKind::Print });
    EXPECT_NE(form.tuval()->SecimBmp(), nullptr);
    EXPECT_EQ(form.tuval()->undoCount(), 1);
}

TEST_F(PrintQueue, PrintsTheCommittedImageCentredAt96PixelsPerInch)
{
    SKIP_UNLESS_INSTALLED("pdftoppm");
    const QString pdf = dir.filePath(QStringLiteral("job.pdf"));
    printInto(pdf);
    form.MiYazdir(nullptr);

    EXPECT_EQ(form.tuval()->SecimBmp(), nullptr);
    EXPECT_EQ(form.tuval()->undoCount(), 1); // committing records nothing
    EXPECT_TRUE(form.windowTitle().startsWith(QLatin1Char('*')));
    ASSERT_TRUE(QFile::exists(pdf));

    // At 72 dpi a point is a pixel: 192 x 96 image pixels print 2 x 1 inch = 144 x 72 points.
    const QImage page = renderPdfPage(pdf, 72);
    ASSERT_FALSE(page.isNull()) << "pdftoppm could not render the job";
    QRect red;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60)
                red |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(red.isEmpty()) << "no red on the page";
    EXPECT_NEAR(red.width(), 72, 2);
    EXPECT_NEAR(red.height(), 36, 2);
    // The whole image's box is centred on the page; the red quarter is its top-left part.
    EXPECT_NEAR(red.left(), (page.width() - 144) / 2.0, 2);
    EXPECT_NEAR(red.top(), (page.height() - 72) / 2.0, 2);
}

TEST_F(PrintQueue, ImageWiderThanThePageIsShrunkToItInItsOwnRatio)
{
    SKIP_UNLESS_INSTALLED("pdftoppm");
    form.tuval()->ResmiAta(BosBitmap(4000, 1000, clBlack));
    const QString pdf = dir.filePath(QStringLiteral("wide.pdf"));
    printInto(pdf);
    form.MiYazdir(nullptr);

    const QImage page = renderPdfPage(pdf, 72);
    ASSERT_FALSE(page.isNull()) << "pdftoppm could not render the job";
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    // The queue's printable area is the whole page: edge to edge, a quarter as high, centred.
    EXPECT_LE(ink.left(), 1);
    EXPECT_GE(ink.right(), page.width() - 2);
    EXPECT_NEAR(ink.height(), page.width() / 4.0, 2);
    EXPECT_NEAR(ink.center().y(), page.height() / 2.0, 2);
}

TEST_F(PrintQueue, JobIsNamedAfterTheCaption)
{
    SKIP_UNLESS_INSTALLED("pdfinfo");
    const QString pdf = dir.filePath(QStringLiteral("named.pdf"));
    printInto(pdf);
    form.MiYazdir(nullptr);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { pdf });
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Title:")) && text.contains(form.windowTitle()))
        << text.toStdString() << "caption: " << form.windowTitle().toStdString();
}

TEST_F(PrintQueue, FailedJobRaisesAfterCommitting)
{
    printInto(dir.filePath(QStringLiteral("no/such/folder/job.pdf")));
    EXPECT_THROW(form.MiYazdir(nullptr), PlatformError);
    EXPECT_EQ(form.tuval()->SecimBmp(), nullptr);
}

TEST_F(PrintQueue, FailedJobFromTheMenuShowsTheDefaultErrorReport)
{
    printInto(dir.filePath(QStringLiteral("no/such/folder/job.pdf")));
    QAction* print = form.menu()->actions().at(0)->menu()->actions().at(6);
    ASSERT_EQ(print->text(), QStringLiteral("Ya&zdır..."));
    print->trigger();
    const auto boxes = dialogs->asked(DialogKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Vodra"));
    EXPECT_EQ(boxes[0].flags & MB_ICONERROR, MB_ICONERROR);
    EXPECT_FALSE(boxes[0].text.isEmpty());
}

} // namespace
