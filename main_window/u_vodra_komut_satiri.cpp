#include "u_vodra_komut_satiri.h"

#include "u_vodra_bicimler.h"
#include "vodra_version.h"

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
                     "  --             seçeneklerin sonu: ardından gelen resmin adıdır\n";

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine asked;
    const qsizetype options = optionCount(arguments);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == options)
            continue; // the "--" itself
        if (i < options && (argument == QLatin1String("--help") || argument == QLatin1String("-h")))
            return { CommandLine::Action::ShowHelp, {} };
        if (i < options && argument == QLatin1String("--version"))
            return { CommandLine::Action::ShowVersion, {} };
        asked.pictures.append(argument);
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

QString terminalAnswer(CommandLine::Action action)
{
    switch (action) {
    case CommandLine::Action::ShowHelp:
        return QString::fromUtf8(USAGE).arg(offeredFormatNames());
    case CommandLine::Action::ShowVersion:
        return QStringLiteral("Vodra " VODRA_VERSION "\n");
    case CommandLine::Action::OpenWindow:
        break;
    }
    return {};
}
