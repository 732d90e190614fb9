// For canvas tests that need a real X server (QT_QPA_PLATFORM=xcb): tests/e2e/test_canvas_x11.sh
// starts a private Xvfb and runs them there; on the offscreen platform they skip.
#pragma once

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QTest>

inline bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

#define SKIP_UNLESS_X11()                                                                          \
    if (!onX11())                                                                                  \
    GTEST_SKIP() << "needs an X server; e2e.canvas_x11 runs this under Xvfb"

// Runs another X client to its end while this process keeps handling its own X events (it may
// be serving the clipboard the other program reads, or receiving the input it sends).
inline QByteArray runServing(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted()) << program.toStdString() << " did not start";
    const QDeadlineTimer deadline(20000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_EQ(process.state(), QProcess::NotRunning) << program.toStdString() << " did not finish";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}
