// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: the default error report for errors that escape an event handler,
// the title it is captioned with, and Qt's own texts in Turkish.
#pragma once

#include "platform_error.h"

#include <exception>
#include <utility>

#include <QApplication>
#include <QString>

class QCoreApplication;

// Catches every error that escapes an event handler (or a slot run from one) and shows the
// default error report; the program then goes on with the next event. Qt's widget library is
// built without exception support, so an error that unwinds through its mouse delivery leaves
// that event's copy behind (a few hundred bytes); handlers that can fail often run their work
// through reportErrorsOf instead, which never lets the error reach Qt's frames.
class VodraApplication : public QApplication {
public:
    VodraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application title that captions the default error report: "Vodra" once a VodraApplication
// exists, else Qt's application display name. Kept apart from that display name, which Qt would
// append to every window title on X11 once it is set.
QString applicationTitle();
void setApplicationTitle(const QString& title);

// How the default error report words an error for the user. The window installs its message
// catalogue; until then (and in the tests of the layers below it) the report shows what().
// Returns the wording it replaces.
using ErrorWording = QString (*)(const std::exception& error);
ErrorWording setErrorWording(ErrorWording wording);

// A message box with the error worded as setErrorWording says, captioned with the application
// title, with the error icon, through the dialog seam. Never throws. Errors raised while that
// box is open go to stderr instead of opening more boxes.
void showDefaultErrorReport(const std::exception& error);

// Runs work; an error it raises is shown as the default error report instead of propagating.
template <typename Work> void reportErrorsOf(Work&& work) noexcept
{
    try {
        work();
    } catch (const std::exception& error) {
        showDefaultErrorReport(error);
    } catch (...) {
        showDefaultErrorReport(PlatformError(ErrorKind::Unexpected));
    }
}

// A slot for connect() that runs handler through reportErrorsOf.
template <typename Handler> auto reportingErrors(Handler handler)
{
    return [handler = std::move(handler)]() { reportErrorsOf(handler); };
}

// Loads Qt's Turkish translation (standard buttons, file dialog...) whatever the user's locale;
// false when it is not installed.
bool installTurkishTranslation(QCoreApplication& app);
