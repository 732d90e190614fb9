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
    // Sends the xdotool commands, then lets the events arrive.
    void pointer(const QString& commands)
    {
        runServing(QStringLiteral("xdotool"), commands.split(' ', Qt::SkipEmptyParts));
        QTest::qWait(300);
    }
};

TEST_F(X11MouseTest, StrokeLeavingTheWindowKeepsDrawingUntilTheRelease)
{
    pointer("mousemove " + screen(50, 40));
    resetCounters();
    pointer(
        "mousedown 1 mousemove " + screen(70, 40) + " mousemove " + screen(450, 40) + " mouseup 1");
    for (int x = 50; x < 100; ++x)
        ASSERT_COLOR(at(x, 40), clRed) << "at x = " << x;
    EXPECT_COLOR(at(50, 41), clWhite);
    EXPECT_EQ(tuval.Imlec(), (TPoint { 450, 40 })) << "moves outside still reach the canvas";
    EXPECT_EQ(tuval.undoCount(), 1);
    EXPECT_TRUE(tuval.DegistiMi());
    EXPECT_EQ(degisim, 1) << "the release outside the window ended the stroke";
    resetCounters();
    pointer("mousemove " + screen(60, 60));
    EXPECT_GE(imlec, 1) << "moves without a button reach the canvas too";
    EXPECT_COLOR(at(60, 60), clWhite);
    EXPECT_EQ(tuval.Imlec(), (TPoint { 60, 60 }));
}

// A modal window that opens during a stroke (a dialog a key brought up, the error report) takes
// the release; the stroke must end there, not go on painting under the pointer.
TEST_F(X11MouseTest, StrokeWhoseReleaseAModalDialogTookStopsPainting)
{
    pointer("mousemove " + screen(20, 40));
    pointer("mousedown 1 mousemove " + screen(40, 40));
    QDialog dialog(&window);
    dialog.setModal(true);
    QTimer::singleShot(100, &dialog, [&] {
        QTest::qWait(200);
        runServing(QStringLiteral("xdotool"), { "mouseup", "1" });
        QTest::qWait(200);
        dialog.accept();
    });
    dialog.exec();
    resetCounters();
    pointer("mousemove " + screen(60, 40) + " mousemove " + screen(80, 60));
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
    QTest::qWait(100);
    pointer("mousemove " + screen(10, 10) + " click 1");
    EXPECT_TRUE(tuval.hasFocus());
}

} // namespace
