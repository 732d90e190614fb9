// Program entry: the application object and its title, the main window, the message loop.
#include "platform_application.h"
#include "u_vodra_ana.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A save past a file-size limit (ulimit -f) must fail with EFBIG and be reported, not kill
    // the program with the unsaved work.
    std::signal(SIGXFSZ, SIG_IGN);
    // Every pointer move counts: merged moves would turn a quick curved stroke into straight
    // segments.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    VodraApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vodra"));
    // The application object titles the default error report "Vodra". That is not made Qt's
    // display name: X11 would then append it to every dialog's caption ("Hakkında — Vodra").
    // Desktops match the window to vodra.desktop and its icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("vodra"));
    installTurkishTranslation(app);
    // Qt has taken its own options (-platform, -style...) out by now, and nothing else is read
    // as an option: a file named "-x.png" is a file like any other.
    TAnaForm form(QApplication::arguments().mid(1));
    form.show();
    return app.exec();
}
