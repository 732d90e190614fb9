// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a 1600 x 1000 screen at two device pixels per pixel (QT_SCALE_FACTOR=2, set by
// ctest with that screen): it fits the screen, every control of the tool column stays reachable,
// and the canvas grid is one device pixel wide.
#include "shown_form.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

class HighDpi : public ShownForm {
protected:
    void SetUp() override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen->devicePixelRatio() != 2 || screen->geometry().size() != QSize(800, 500))
            GTEST_SKIP() << "needs the 1600 x 1000 screen at ratio 2 that ctest sets up";
        ShownForm::SetUp();
    }
};

TEST_F(HighDpi, TheWindowFitsTheScreenAndTheToolColumnScrolls)
{
    const QRect available = form->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(form->frameGeometry()))
        << form->width() << "x" << form->height() << " on " << available.width() << "x"
        << available.height();
    EXPECT_TRUE(form->aracKaydirma()->verticalScrollBar()->isVisible());
    expectToolColumnReachable(*form);
}

TEST_F(HighDpi, GridLinesAreOneDevicePixelWide)
{
    tuval().YeniBos(10, 10);
    tuval().SetZum(8);
    const QImage image = tuval().grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(160, 160));
    for (int x = 0; x < 160; ++x) {
        const bool line = x % 16 == 0;
        EXPECT_EQ(image.pixel(x, 5) & 0xFFFFFF, line ? 0xDDDDDDu : 0xFFFFFFu) << x;
        EXPECT_EQ(image.pixel(5, x) & 0xFFFFFF, line ? 0xDDDDDDu : 0xFFFFFFu) << x;
    }
}

} // namespace
