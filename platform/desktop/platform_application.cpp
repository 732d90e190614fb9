// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_application.h"

#include "platform_dialogs.h"

#include <cstdio>
#include <utility>

#include <QLibraryInfo>
#include <QTranslator>

namespace {

QString& titleOverride()
{
    static QString title;
    return title;
}

QString developerWording(const std::exception& error) { return QString::fromUtf8(error.what()); }

ErrorWording installedWording = developerWording;

} // namespace

VodraApplication::VodraApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    if (titleOverride().isEmpty())
        setApplicationTitle(QStringLiteral("Vodra"));
}

bool VodraApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    reportErrorsOf([&] { result = QApplication::notify(receiver, event); });
    return result;
}

QString applicationTitle()
{
    const QString& title = titleOverride();
    if (!title.isEmpty())
        return title;
    const QString displayName = QGuiApplication::applicationDisplayName();
    return displayName.isEmpty() ? QStringLiteral("Vodra") : displayName;
}

void setApplicationTitle(const QString& title) { titleOverride() = title; }

ErrorWording setErrorWording(ErrorWording wording)
{
    return std::exchange(installedWording, wording);
}

void showDefaultErrorReport(const std::exception& error)
{
    const QString message = installedWording(error);
    // An error raised while the report is on screen (a repaint that fails again, behind the
    // box) would otherwise open box after box until the stack runs out.
    static bool reporting = false;
    if (reporting) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    reporting = true;
    try {
        dialogs().MessageBox(message, applicationTitle(), MB_ICONERROR);
    } catch (...) {
        // The report itself failed (no memory left for a dialog): leave the message on stderr.
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
    reporting = false;
}

bool installTurkishTranslation(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(
            QStringLiteral("qtbase_tr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
