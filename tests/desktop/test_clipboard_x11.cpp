// SPDX-License-Identifier: GPL-3.0-or-later
// Pasting what another program (xclip) offers through a real X server's clipboard (see
// x11_session.h for how these run).
#include "bitmap_compare.h"
#include "clipboard_pictures.h"
#include "platform_clipboard.h"
#include "x11_session.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A 6000 x 6000 picture pastes as it would open as a file, where Qt's own reader, which the X
// clipboard's conversion uses, gives up at 128 MB.
TEST(X11Clipboard, ASixThousandSquarePngFromAnotherProgramPastes)
{
    SKIP_UNLESS_X11();
    SKIP_UNLESS_INSTALLED("xclip");
    QTemporaryDir folder;
    const QString file = folder.filePath("large.png");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_GT(out.write(largePngBytes(6000)), 0);
    }
    // Whatever this process copied before must not be mistaken for xclip's image.
    QGuiApplication::clipboard()->clear();
    // -quiet keeps xclip in the foreground, serving the clipboard until it is stopped.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
        { "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", file });
    ASSERT_TRUE(xclip.waitForStarted());
    const auto offeredByXclip
        = [] { return !QGuiApplication::clipboard()->ownsClipboard() && clipboard().HasBitmap(); };
    ASSERT_TRUE(QTest::qWaitFor(offeredByXclip, 20000))
        << "the clipboard never offered xclip's image";

    std::unique_ptr<TBitmap> pasted;
    try {
        pasted = clipboard().GetBitmap();
    } catch (const PlatformError& error) {
        ADD_FAILURE() << "not pasted: " << error.what();
    }
    xclip.kill();
    xclip.waitForFinished();
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->Width(), 6000);
    ASSERT_EQ(pasted->Height(), 6000);
    EXPECT_EQ(RgbAt(*pasted, 5999, 5999), 0x6F6F00u);
    EXPECT_EQ(RgbAt(*pasted, 300, 513), 0x2C0100u);
}

} // namespace
