// SPDX-License-Identifier: GPL-3.0-or-later
// Copy and paste between the canvas and another program (xclip) through a real X server's
// clipboard (see x11_session.h for how these run).
#include "canvas_fixture.h"

#include "platform_clipboard.h"
#include "x11_session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Checks clipboard exchange in both directions with xclip as the other process: one test copies a
// selection and has xclip read it, the other has xclip offer a PNG and pastes that. Both compare
// pixel by pixel with patternColor, so a shifted or recoloured image fails at the first wrong
// pixel. rgbOf bridges the two colour types; its fixed 0xFF alpha matches what QImage reports for
// Format_RGB32 pixels.
QRgb rgbOf(TColor c)
{
    return 0xFF000000u | (QRgb(GetRValue(c)) << 16) | (QRgb(GetGValue(c)) << 8)
        | QRgb(GetBValue(c));
}

class X11ClipboardTest : public CanvasTest {
protected:
    void SetUp() override
    {
        SKIP_UNLESS_X11();
        SKIP_UNLESS_INSTALLED("xclip");
    }
};

QByteArray xclipOut(const QStringList& arguments)
{
    // An X11 clipboard owner hands over its data on request, so this process has to keep answering
    // while xclip runs; a plain blocking wait would leave xclip without a reply.
    return runServing(QStringLiteral("xclip"), arguments);
}

TEST_F(X11ClipboardTest, CopiedPixelsReachAnotherProgramAsPng)
{
    start(patternBitmap(40, 30));
    tuval.SetArac(arSecim);
    drag(5, 6, 25, 18);
    ASSERT_EQ(tuval.Secim(), (TRect { 5, 6, 25, 18 }));
    tuval.Kopyala();

    const QByteArray targets = xclipOut({ "-selection", "clipboard", "-t", "TARGETS", "-o" });
    EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("image/bmp")) << targets.toStdString();

    const QByteArray png = xclipOut({ "-selection", "clipboard", "-t", "image/png", "-o" });
    ASSERT_TRUE(png.startsWith("\x89PNG")) << "not a PNG: " << png.size() << " bytes";
    const QImage image = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    // The right and bottom edges are exclusive: 25 - 5 = 20 wide and 18 - 6 = 12 high.
    ASSERT_EQ(image.size(), QSize(20, 12));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(image.pixel(x, y), rgbOf(patternColor(5 + x, 6 + y)))
                << "at " << x << ", " << y;
    checkState({ .imlec = 1 }, "copying changes nothing");
}

TEST_F(X11ClipboardTest, PngFromAnotherProgramIsPastedAsAFloatingSelection)
{
    start(60, 40);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(17, 9, QImage::Format_RGB32);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            image.setPixel(x, y, rgbOf(patternColor(x, y)));
    const QString file = dir.filePath(QStringLiteral("from-xclip.png"));
    ASSERT_TRUE(image.save(file, "PNG"));

    // Whatever this process copied before must not be mistaken for xclip's image.
    QGuiApplication::clipboard()->clear();
    // -quiet keeps xclip in the foreground, serving the clipboard until it is stopped.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
        { "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", file });
    ASSERT_TRUE(xclip.waitForStarted());
    // HasBitmap alone could be satisfied by an image this process owns, so ownership must have
    // passed elsewhere too.
    auto offeredByXclip
        = [] { return !QGuiApplication::clipboard()->ownsClipboard() && clipboard().HasBitmap(); };
    ASSERT_TRUE(QTest::qWaitFor(offeredByXclip, 20000))
        << "the clipboard never offered xclip's image";

    // Paste comes before the kill because the image is fetched from xclip while it still owns the
    // clipboard.
    tuval.Yapistir();
    xclip.kill();
    xclip.waitForFinished();
    ASSERT_NE(tuval.SecimBmp(), nullptr);
    ASSERT_EQ(tuval.SecimBmp()->Width(), 17);
    ASSERT_EQ(tuval.SecimBmp()->Height(), 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_EQ(PikselRengi(*tuval.SecimBmp(), x, y), patternColor(x, y))
                << "at " << x << ", " << y;
    EXPECT_EQ(tuval.Secim(), (TRect { 0, 0, 17, 9 }));
    // The paste already counts as one undo step while its selection still floats.
    checkState({ .undo = 1, .modified = true, .degisim = 1 });
}

} // namespace
