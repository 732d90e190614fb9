// SPDX-License-Identifier: GPL-3.0-or-later
// Real pointer input from the X server (xdotool through XTEST), so the widget's implicit grab is
// what keeps a drag going outside it (see x11_session.h for how these run).
#include "canvas_fixture.h"

#include "x11_session.h"

#include <QDialog>
#include <QTimer>

namespace {

class X11MouseTest : public CanvasTest {
protected:
    QWidget window;

    void SetUp() override
    {
        SKIP_UNLESS_X11();
        SKIP_UNLESS_INSTALLED("xdotool");
        start(100, 80);
        tuval.SetRenk1(clRed);
        window.resize(300, 200);
        tuval.setParent(&window);
        tuval.move(8, 8);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { tuval.setParent(nullptr); }

    // Screen position of a control point of the canvas.
    QString screen(int x, int y) const
    {
        const QPoint p = tuval.mapToGlobal(QPoint(x, y));
        return QString::number(p.x()) + ' ' + QString::number(p.y());
    }
    // Sends the xdotool commands. The X server hands their events over in order, so once the
    // state the last one leads to shows, the earlier ones have been handled too.
    static void pointer(const QString& commands)
    {
        runServing(QStringLiteral("xdotool"), commands.split(' ', Qt::SkipEmptyParts));
    }
    // Handles events until the last move has reached the canvas at this point.
    bool pointerAt(int x, int y)
    {
        return QTest::qWaitFor([&] { return tuval.Imlec() == TPoint { x, y }; }, 5000);
    }
    // Handles events until the application has seen every button go up.
    static bool buttonsUp()
    {
        return QTest::qWaitFor(
            [] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, 5000);
    }
};

TEST_F(X11MouseTest, StrokeLeavingTheWindowKeepsDrawingUntilTheRelease)
{
    pointer("mousemove " + screen(50, 40));
    ASSERT_TRUE(pointerAt(50, 40));
    resetCounters();
    pointer(
        "mousedown 1 mousemove " + screen(70, 40) + " mousemove " + screen(450, 40) + " mouseup 1");
    EXPECT_TRUE(pointerAt(450, 40)) << "moves outside still reach the canvas";
    ASSERT_TRUE(buttonsUp()) << "the release never arrived";
    for (int x = 50; x < 100; ++x)
        ASSERT_COLOR(at(x, 40), clRed) << "at x = " << x;
    EXPECT_COLOR(at(50, 41), clWhite);
    EXPECT_EQ(tuval.undoCount(), 1);
    EXPECT_TRUE(tuval.DegistiMi());
    EXPECT_EQ(degisim, 1) << "the release outside the window ended the stroke";
    resetCounters();
    pointer("mousemove " + screen(60, 60));
    EXPECT_TRUE(pointerAt(60, 60)) << "moves without a button reach the canvas too";
    EXPECT_GE(imlec, 1);
    EXPECT_COLOR(at(60, 60), clWhite);
}

// A modal window that opens during a stroke (a dialog a key brought up, the error report) takes
// the release; the stroke must end there, not go on painting under the pointer.
TEST_F(X11MouseTest, StrokeWhoseReleaseAModalDialogTookStopsPainting)
{
    pointer("mousemove " + screen(20, 40));
    ASSERT_TRUE(pointerAt(20, 40));
    pointer("mousedown 1 mousemove " + screen(40, 40));
    ASSERT_TRUE(pointerAt(40, 40));
    QDialog dialog(&window);
    dialog.setModal(true);
    bool releasedOnTheDialog = false;
    QTimer::singleShot(0, &dialog, [&] {
        if (QTest::qWaitForWindowExposed(&dialog)) {
            runServing(QStringLiteral("xdotool"), { "mouseup", "1" });
            releasedOnTheDialog = buttonsUp();
        }
        dialog.accept();
    });
    dialog.exec();
    ASSERT_TRUE(releasedOnTheDialog) << "the release never arrived while the dialog was up";
    resetCounters();
    pointer("mousemove " + screen(60, 40) + " mousemove " + screen(80, 60));
    ASSERT_TRUE(pointerAt(80, 60));
    EXPECT_COLOR(at(30, 40), clRed);
    int paintedAfter = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 42; x < 100; ++x)
            paintedAfter += at(x, y) != clWhite;
    EXPECT_EQ(paintedAfter, 0) << "pixels painted after the release";
    EXPECT_EQ(degisim, 1) << "the stroke ended once";
    EXPECT_EQ(tuval.undoCount(), 1);
}

TEST_F(X11MouseTest, PressTakesTheKeyboardFocusFromAnotherWidget)
{
    QWidget field(&window);
    field.setFocusPolicy(Qt::StrongFocus);
    field.setGeometry(200, 8, 50, 20);
    field.show();
    field.setFocus();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(field.hasFocus());
    pointer("mousemove " + screen(10, 10) + " click 1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tuval.hasFocus(); }, 5000));
}

} // namespace
