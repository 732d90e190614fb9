// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: errors escaping event handlers become the default error report and
// the program goes on; Qt's texts come in Turkish.
//
// This file brings its own main (the shared one makes a plain QApplication): defining main here
// keeps the linker from taking the shared one out of the test library.
#include <gtest/gtest.h>

#include "platform_application.h"
#include "scripted_dialogs.h"

#include <new>
#include <stdexcept>

#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Qt's widget library is built without exception support: an error that unwinds through its
// event delivery skips the clean-up of its locals (an event copy, a guarded pointer), a few
// bytes each time. Known and small; what is allocated while one of these lives is not counted
// as a leak.
struct KnownQtUnwindLeaks {
    KnownQtUnwindLeaks()
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~KnownQtUnwindLeaks()
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
};

// A widget whose handlers fail the way editor commands can.
class FailingWidget : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        ++presses;
        throw PlatformError(ErrorKind::OutOfMemory, QStringLiteral("16000 × 16000"));
    }
    void keyPressEvent(QKeyEvent*) override { throw std::runtime_error("disk full"); }
};

class ReportedErrors : public ::testing::Test {
protected:
    void expectOneReport(const QString& message)
    {
        ASSERT_EQ(scripted->asked().size(), 1u);
        const AskedDialog& report = scripted->asked()[0];
        EXPECT_EQ(report.kind, DialogKind::MessageBox);
        EXPECT_EQ(report.caption, "Vodra");
        EXPECT_EQ(report.flags, MB_ICONERROR);
        EXPECT_EQ(report.text, message);
    }

    ScriptedDialogs::Installed scripted = ScriptedDialogs::install();
};

// Errors that escape into Qt's event delivery, caught by the application object.
class DefaultErrorReport : public ReportedErrors {
protected:
    void SetUp() override
    {
        widget.resize(50, 50);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }

    KnownQtUnwindLeaks leaks; // first, so that it outlives the widget
    FailingWidget widget;
};

// Errors caught before they reach Qt: nothing may leak here.
using WrappedHandlers = ReportedErrors;

} // namespace

TEST_F(DefaultErrorReport, ErrorInAMouseHandlerIsReportedAndTheProgramGoesOn)
{
    QTest::mouseClick(&widget, Qt::LeftButton);
    expectOneReport(QStringLiteral("16000 × 16000"));

    // The next event is delivered as usual and may fail again.
    QTest::mouseClick(&widget, Qt::LeftButton);
    EXPECT_EQ(widget.presses, 2);
    EXPECT_EQ(scripted->asked().size(), 2u);
}

TEST_F(DefaultErrorReport, ErrorInAKeyHandlerIsReported)
{
    QTest::keyClick(&widget, Qt::Key_A);
    expectOneReport("disk full");
}

TEST_F(DefaultErrorReport, ErrorInASlotRunByAButtonClickIsReported)
{
    QPushButton button("Yazdır");
    QObject::connect(
        &button, &QPushButton::clicked, [] { throw std::runtime_error("printer gone"); });
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    expectOneReport("printer gone");
    EXPECT_FALSE(button.isDown());
}

TEST_F(WrappedHandlers, SlotsWrappedToReportTheirErrorsNeverLetThemReachQt)
{
    QPushButton button("Yazdır");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, reportingErrors([&clicks] {
        ++clicks;
        throw PlatformError(ErrorKind::PrintNotStarted, QStringLiteral("Yazdırılamadı"));
    }));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    expectOneReport(QStringLiteral("Yazdırılamadı"));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(scripted->asked().size(), 2u);
}

TEST_F(WrappedHandlers, ErrorOfAnUnknownKindIsReportedToo)
{
    reportErrorsOf([] { throw 42; });
    expectOneReport("Unexpected");
}

TEST_F(DefaultErrorReport, ErrorInAQueuedCallIsReported)
{
    bool ranAfter = false;
    QTimer::singleShot(0, [] { throw OutOfMemory(); });
    QTimer::singleShot(0, [&ranAfter] { ranAfter = true; });
    ASSERT_TRUE(QTest::qWaitFor([&ranAfter] { return ranAfter; }, 5000));
    expectOneReport("OutOfMemory");
}

TEST_F(WrappedHandlers, OtherCodePathsShowTheSameReport)
{
    showDefaultErrorReport(
        PlatformError(ErrorKind::PrintNotFinished, QStringLiteral("Yazdırılamadı")));
    expectOneReport(QStringLiteral("Yazdırılamadı"));
}

// The window words errors for the user; the report shows whatever the installed wording says.
QString wordedForTest(const std::exception& error)
{
    const auto* platform = dynamic_cast<const PlatformError*>(&error);
    return platform ? QStringLiteral("kind %1").arg(int(platform->kind()))
                    : QStringLiteral("other: ") + error.what();
}

TEST_F(WrappedHandlers, TheInstalledWordingWordsTheReport)
{
    const ErrorWording previous = setErrorWording(wordedForTest);
    reportErrorsOf([] { throw PlatformError(ErrorKind::NoPictureOnClipboard, "ignored"); });
    reportErrorsOf([] { throw std::runtime_error("disk full"); });
    setErrorWording(previous);
    reportErrorsOf([] { throw PlatformError(ErrorKind::NoPictureOnClipboard); });
    ASSERT_EQ(scripted->asked().size(), 3u);
    EXPECT_EQ(scripted->asked()[0].text,
        QStringLiteral("kind %1").arg(int(ErrorKind::NoPictureOnClipboard)));
    EXPECT_EQ(scripted->asked()[1].text, "other: disk full");
    EXPECT_EQ(scripted->asked()[2].text, "NoPictureOnClipboard") << "the wording it replaced";
}

namespace {

// A message box that, while it is open, meets another error (as a failing repaint behind it
// would), and one that cannot be shown at all.
class BoxMeetingErrors : public ScriptedDialogs {
public:
    int MessageBox(const QString& text, const QString& caption, int flags) override
    {
        const int answer = ScriptedDialogs::MessageBox(text, caption, flags);
        if (failToShow)
            throw std::bad_alloc();
        reportErrorsOf([] { throw PlatformError(ErrorKind::Unexpected, "paint failed again"); });
        return answer;
    }
    bool failToShow = false;
};

} // namespace

TEST(DefaultErrorReportNesting, AnErrorWhileTheReportIsOpenOpensNoSecondBox)
{
    auto owned = std::make_unique<BoxMeetingErrors>();
    BoxMeetingErrors* boxes = owned.get();
    auto previous = setDialogs(std::move(owned));
    showDefaultErrorReport(PlatformError(ErrorKind::Unexpected, "paint failed"));
    EXPECT_EQ(boxes->asked().size(), 1u);

    // A report that cannot be shown does not stop later reports.
    boxes->failToShow = true;
    EXPECT_NO_THROW(showDefaultErrorReport(std::runtime_error("first")));
    boxes->failToShow = false;
    showDefaultErrorReport(std::runtime_error("second"));
    ASSERT_EQ(boxes->asked().size(), 3u);
    EXPECT_EQ(boxes->asked()[2].text, "second");
    setDialogs(std::move(previous));
}

TEST(ApplicationTitle, IsVodraAndCanBeSet)
{
    EXPECT_EQ(applicationTitle(), "Vodra");
    setApplicationTitle("Other");
    EXPECT_EQ(applicationTitle(), "Other");
    setApplicationTitle("Vodra");
}

TEST(TurkishTranslation, LoadsAndTranslatesQtsStandardButtons)
{
    QTranslator probe;
    ASSERT_TRUE(probe.load("qtbase_tr", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        << "qt6-translations-l10n is not installed";

    ASSERT_TRUE(installTurkishTranslation(*qApp));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes
        | QDialogButtonBox::No);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("İptal"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Evet"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text(), QStringLiteral("&Hayır"));
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::C));
    QStandardPaths::setTestModeEnabled(true);
    VodraApplication app(argc, argv);
    QApplication::setApplicationName("Vodra");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
