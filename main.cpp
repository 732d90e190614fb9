// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: the terminal answers (--help, --version, a refused option), then the
// application object and its title, the window icon, the main window and the message loop.
#include "platform_application.h"
#include "u_vodra_ana.h"
#include "u_vodra_komut_satiri.h"

#include <QDir>
#include <QIcon>

#include <csignal>
#include <cstdio>

namespace {

// The icon theme's vodra (the installed one, or the theme's own), else the one built in.
QIcon applicationIcon()
{
    QIcon builtIn;
    for (const QFileInfo& png : QDir(QStringLiteral(":/icons")).entryInfoList())
        builtIn.addFile(png.filePath());
    return QIcon::fromTheme(QStringLiteral("vodra"), builtIn);
}

} // namespace

int main(int argc, char** argv)
{
    // A save past a file-size limit (ulimit -f) must fail with EFBIG and be reported, not kill
    // the program with the unsaved work.
    std::signal(SIGXFSZ, SIG_IGN);
    // Answered before Qt starts, so they need no display.
    const QStringList given = argumentsOf(argc, argv);
    const CommandLine asked = parseCommandLine(given);
    if (asked.action != CommandLine::Action::OpenWindow) {
        const TerminalAnswer answer = terminalAnswer(asked);
        std::fputs(answer.text.toUtf8().constData(), answer.stream);
        return answer.status;
    }

    // Every pointer move counts: merged moves would turn a quick curved stroke into straight
    // segments.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    // Qt reads its own options (-platform, -style...) from the arguments before "--" only, so a
    // picture after it is never taken for one; the pictures were told apart from them above.
    int qtArgc = 1 + int(optionCount(given));
    VodraApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Vodra"));
    // The application object titles the default error report "Vodra". That is not made Qt's
    // display name: X11 would then append it to every dialog's caption ("Hakkında — Vodra").
    // Desktops match the window to vodra.desktop and its icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("vodra"));
    // The window starts decoding its picture first thing; the icon and Qt's Turkish texts load
    // meanwhile, before the window shows.
    TAnaForm form(asked.pictures);
    QApplication::setWindowIcon(applicationIcon());
    installTurkishTranslation(app);
    form.show();
    return app.exec();
}
