// SPDX-License-Identifier: GPL-3.0-or-later
#include "u_vodra_komut_satiri.h"

#include "u_vodra_bicimler.h"
#include "vodra_version.h"

#include <algorithm>

namespace {

const QString END_OF_OPTIONS = QStringLiteral("--");

// %1: the formats' names.
const char USAGE[] = "Kullanım: vodra [SEÇENEK] [--] [RESİM]\n"
                     "\n"
                     "Vodra ile %1 resimleri çizin ve düzenleyin. RESİM\n"
                     "verilirse açılır; yoksa boş beyaz bir resimle başlar.\n"
                     "\n"
                     "Seçenekler:\n"
                     "  -h, --help     bu yardımı gösterir ve çıkar\n"
                     "      --version  sürümü gösterir ve çıkar\n"
                     "  --             seçeneklerin sonu: ardından gelen resmin adıdır\n"
                     "Qt'nin seçenekleri de (-platform, -style...) kullanılabilir.\n";

// What follows one of Qt's options: nothing, the next argument, or that or "=value" attached.
enum class QtValue { None, Next, NextOrAttached };

struct QtOption {
    const char* name; // without its dash
    QtValue value;
};

// The options Qt takes out of the arguments it is given: QGuiApplication's, QApplication's and
// those of the X11 platform (which leaves the last ones in place on another platform).
const QtOption QT_OPTIONS[] = {
    { "platform", QtValue::Next },
    { "platformpluginpath", QtValue::Next },
    { "platformtheme", QtValue::Next },
    { "plugin", QtValue::Next },
    { "qwindowgeometry", QtValue::Next },
    { "qwindowicon", QtValue::Next },
    { "qwindowtitle", QtValue::Next },
    { "reverse", QtValue::None },
    { "session", QtValue::Next },
    { "style", QtValue::NextOrAttached },
    { "stylesheet", QtValue::NextOrAttached },
    { "widgetcount", QtValue::None },
    { "qmljsdebugger", QtValue::NextOrAttached },
    { "display", QtValue::Next },
    { "geometry", QtValue::Next },
    { "title", QtValue::Next },
    { "icon", QtValue::Next },
    { "name", QtValue::Next },
    { "visual", QtValue::Next },
    { "nograb", QtValue::None },
    { "dograb", QtValue::None },
};

// How many arguments the Qt option at arguments[i] spans, its value included; 0 if it is not
// one. Qt reads "--platform" as "-platform", and sees no value past the end of the options.
qsizetype qtOptionSpan(const QStringList& arguments, qsizetype i, qsizetype options)
{
    QString name = arguments[i].mid(1);
    if (name.startsWith(u'-'))
        name.remove(0, 1);
    for (const QtOption& option : QT_OPTIONS) {
        const QString known = QString::fromLatin1(option.name);
        if (name == known)
            return option.value == QtValue::None ? 1 : std::min<qsizetype>(2, options - i);
        if (option.value == QtValue::NextOrAttached && name.startsWith(known + u'='))
            return 1;
    }
    return 0;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine asked;
    const qsizetype options = optionCount(arguments);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == options)
            continue; // the "--" itself
        if (i > options || !argument.startsWith(u'-')) {
            asked.pictures.append(argument);
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return { CommandLine::Action::ShowHelp, {}, {} };
        if (argument == QLatin1String("--version"))
            return { CommandLine::Action::ShowVersion, {}, {} };
        const qsizetype span = qtOptionSpan(arguments, i, options);
        if (span == 0)
            return { CommandLine::Action::RefuseOption, {}, argument };
        i += span - 1;
    }
    return asked;
}

qsizetype optionCount(const QStringList& arguments)
{
    const qsizetype end = arguments.indexOf(END_OF_OPTIONS);
    return end < 0 ? arguments.size() : end;
}

QStringList argumentsOf(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

TerminalAnswer terminalAnswer(const CommandLine& asked)
{
    const QString usage = QString::fromUtf8(USAGE).arg(offeredFormatNames());
    switch (asked.action) {
    case CommandLine::Action::ShowHelp:
        return { usage, stdout, 0 };
    case CommandLine::Action::ShowVersion:
        return { QStringLiteral("Vodra " VODRA_VERSION "\n"), stdout, 0 };
    case CommandLine::Action::RefuseOption:
        return { QStringLiteral("vodra: bilinmeyen seçenek: %1\n\n").arg(asked.refused) + usage,
            stderr, 2 };
    case CommandLine::Action::OpenWindow:
        break;
    }
    return {};
}
