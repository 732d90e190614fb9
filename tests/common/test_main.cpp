// SPDX-License-Identifier: GPL-3.0-or-later
// One main for every test executable: the application object on the offscreen platform, a fixed
// locale, Qt's test mode for standard paths and user settings in a folder of the run's own (test
// programs run side by side), so runs depend neither on the machine nor on each other. Built
// twice: with a QApplication for the layers with widgets, with a QGuiApplication for the layers
// without (they do not link the widget library).
//
// An executable whose tests ran without a failure but with at least one skip exits with
// VODRA_TEST_SKIP_CODE, which ctest reports as skipped: a test that could not run here does
// not count as passed.
#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef VODRA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::C));
    QStandardPaths::setTestModeEnabled(true);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName("Vodra");
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    if (failed == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return VODRA_TEST_SKIP_CODE;
    return failed;
}
