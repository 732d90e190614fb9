// SPDX-License-Identifier: GPL-3.0-or-later
// For canvas tests that need a real X server: ctest runs each test_*_x11 program on a private
// Xvfb with Qt's xcb platform (tests/e2e/run_under_xvfb.sh); anywhere else they skip.
#pragma once

#include <gtest/gtest.h>

#include "external_tools.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QTest>

inline bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

#define SKIP_UNLESS_X11()                                                                          \
    if (!onX11())                                                                                  \
    GTEST_SKIP() << "needs Qt's xcb platform; ctest runs this on its own Xvfb"

// Runs another X client to its end while this process keeps handling its own X events (it may
// be serving the clipboard the other program reads, or receiving the input it sends).
inline QByteArray runServing(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted()) << program.toStdString() << " did not start";
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000))
        << program.toStdString() << " did not finish";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}
