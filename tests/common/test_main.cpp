// One main for every test executable: a QApplication on the offscreen platform, a fixed
// locale, and Qt's test mode for standard paths, so runs do not depend on the machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::C));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vodra");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
