// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as a table: which arguments are options (ours, Qt's with their values, or
// refused), where "--" ends them, which pictures reach the window; and what the terminal answers
// say, where, with which exit status.
#include <gtest/gtest.h>

#include "u_vodra_komut_satiri.h"
#include "vodra_version.h"

#include <ostream>

namespace {

using Action = CommandLine::Action;

// One argument list and what it must parse to. refused defaults to an empty string, so a row
// leaves it out when no argument is refused.
struct ParseCase {
    const char* name;
    QStringList arguments;
    Action action;
    QStringList pictures;
    QString refused = {};
};

void PrintTo(const ParseCase& value, std::ostream* os) { *os << value.name; }

// Arguments are read from left to right until "--", and the first help, version or refused option
// settles the action; pictures seen before it are dropped, as in { "a.png", "--version" }. A Qt
// option that takes a value also consumes the next argument, even one starting with a dash, but
// not "--": after "-display", "--", a.png is still a picture. An attached value passes for -style,
// yet "-platform=xcb" is refused. Past "--" everything is a picture, a second "--" included.
const ParseCase PARSE_CASES[] = {
    { "nothing", {}, Action::OpenWindow, {} },
    { "one_picture", { "a.png" }, Action::OpenWindow, { "a.png" } },
    { "pictures_in_order", { "b.png", "a.png" }, Action::OpenWindow, { "b.png", "a.png" } },
    { "help", { "--help" }, Action::ShowHelp, {} },
    { "short_help", { "-h" }, Action::ShowHelp, {} },
    { "version", { "--version" }, Action::ShowVersion, {} },
    { "option_after_a_picture", { "a.png", "--version" }, Action::ShowVersion, {} },
    { "first_option_decides", { "--version", "--help" }, Action::ShowVersion, {} },
    { "help_after_end_of_options_is_a_picture", { "--", "--help" }, Action::OpenWindow,
        { "--help" } },
    { "version_after_end_of_options_is_a_picture", { "a.png", "--", "--version" },
        Action::OpenWindow, { "a.png", "--version" } },
    { "option_before_end_of_options_counts", { "-h", "--", "a.png" }, Action::ShowHelp, {} },
    { "second_end_of_options_is_a_picture", { "--", "--", "a.png" }, Action::OpenWindow,
        { "--", "a.png" } },
    { "unknown_long_option", { "--bogus" }, Action::RefuseOption, {}, "--bogus" },
    { "unknown_short_option", { "-x" }, Action::RefuseOption, {}, "-x" },
    { "dash_name_is_refused", { "-x.png" }, Action::RefuseOption, {}, "-x.png" },
    { "lone_dash_is_refused", { "-" }, Action::RefuseOption, {}, "-" },
    { "three_dashes_are_refused", { "---reverse" }, Action::RefuseOption, {}, "---reverse" },
    { "options_are_case_sensitive", { "--HELP", "-H" }, Action::RefuseOption, {}, "--HELP" },
    { "single_dash_help_is_refused", { "-help" }, Action::RefuseOption, {}, "-help" },
    { "refused_after_a_picture", { "a.png", "--yardim" }, Action::RefuseOption, {}, "--yardim" },
    { "refused_before_help_decides", { "-x", "--help" }, Action::RefuseOption, {}, "-x" },
    { "help_before_refused_decides", { "--help", "-x" }, Action::ShowHelp, {} },
    { "dash_names_after_end_of_options_are_pictures", { "--", "-x.png", "--bogus", "-" },
        Action::OpenWindow, { "-x.png", "--bogus", "-" } },
    { "qt_option_and_its_value_are_no_pictures", { "-platform", "wayland", "a.png" },
        Action::OpenWindow, { "a.png" } },
    { "qt_option_with_two_dashes", { "a.png", "--style", "fusion" }, Action::OpenWindow,
        { "a.png" } },
    { "qt_value_attached", { "-style=fusion", "--stylesheet=a.qss", "a.png" }, Action::OpenWindow,
        { "a.png" } },
    { "qt_value_attached_only_where_qt_reads_one", { "-platform=xcb" }, Action::RefuseOption, {},
        "-platform=xcb" },
    { "qt_option_names_are_whole", { "-platformx", "xcb" }, Action::RefuseOption, {},
        "-platformx" },
    { "qt_value_may_begin_with_a_dash", { "-qwindowtitle", "-x-", "a.png" }, Action::OpenWindow,
        { "a.png" } },
    { "qt_flags_take_no_value", { "-reverse", "a.png", "--nograb", "b.png" }, Action::OpenWindow,
        { "a.png", "b.png" } },
    { "qt_value_stops_at_end_of_options", { "-display", "--", "a.png" }, Action::OpenWindow,
        { "a.png" } },
    { "qt_option_last_without_value", { "a.png", "-session" }, Action::OpenWindow, { "a.png" } },
    { "empty_argument_is_kept", { "", "a.png" }, Action::OpenWindow, { "", "a.png" } },
    { "unicode_name", { "çizim ğüşİ.png" }, Action::OpenWindow, { "çizim ğüşİ.png" } },
};

class Parse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(Parse, DecidesTheActionAndThePictures)
{
    const ParseCase& c = GetParam();
    const CommandLine asked = parseCommandLine(c.arguments);
    // All three fields are compared, so an answer such as help must also come with no pictures and
    // no refused argument.
    EXPECT_EQ(asked.action, c.action);
    EXPECT_EQ(asked.pictures, c.pictures);
    EXPECT_EQ(asked.refused, c.refused);
}

INSTANTIATE_TEST_SUITE_P(Table, Parse, ::testing::ValuesIn(PARSE_CASES),
    [](const auto& info) { return std::string(info.param.name); });

// options is the length of the part before the first "--", or of the whole list without one. Qt
// values and pictures count as well: { "-platform", "xcb", "a.png" } gives 3.
struct CountCase {
    const char* name;
    QStringList arguments;
    qsizetype options;
};

void PrintTo(const CountCase& value, std::ostream* os) { *os << value.name; }

const CountCase COUNT_CASES[] = {
    { "nothing", {}, 0 },
    { "no_end_of_options", { "-platform", "xcb", "a.png" }, 3 },
    { "end_first", { "--", "-platform" }, 0 },
    { "end_in_the_middle", { "-style", "fusion", "--", "a.png" }, 2 },
    { "first_end_counts", { "a", "--", "--" }, 1 },
};

class Options : public ::testing::TestWithParam<CountCase> { };

TEST_P(Options, StopAtTheFirstEndOfOptions)
{
    EXPECT_EQ(optionCount(GetParam().arguments), GetParam().options);
}

INSTANTIATE_TEST_SUITE_P(Table, Options, ::testing::ValuesIn(COUNT_CASES),
    [](const auto& info) { return std::string(info.param.name); });

// argumentsOf drops argv[0] but keeps "--", which parseCommandLine needs to see where the options
// end.
TEST(Arguments, SkipTheProgramNameAndReadUtf8)
{
    // The bytes C3 BC are UTF-8 for ü. The hex escape ends at the z, which is no hex digit; a
    // letter from a to f there would be read as part of it.
    const char* argv[] = { "/usr/bin/vodra", "--", "r\xC3\xBCzgar.png" };
    EXPECT_EQ(argumentsOf(3, argv), QStringList({ "--", "rüzgar.png" }));
    // With a count of 1 there is just the program name, and the entries of argv beyond the count
    // must stay out of the list.
    EXPECT_EQ(argumentsOf(1, argv), QStringList());
}

TEST(TerminalAnswer, UsageInTurkishNamesEveryOption)
{
    const QString usage = terminalAnswer({ Action::ShowHelp, {}, {} }).text;
    EXPECT_TRUE(usage.startsWith("Kullanım: vodra ")) << usage.toStdString();
    EXPECT_TRUE(usage.endsWith('\n'));
    // The comma in "-h," and the spaces in "  -- " make the match specific: a bare "--" would
    // already be found inside "--help".
    for (const char* option : { "-h,", "--help", "--version", "  -- ", "-platform" })
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
}

// opening is the exact start of the text, newline included. When usage is false, opening is the
// whole text.
struct AnswerCase {
    const char* name;
    CommandLine asked;
    const char* opening; // the text's first line
    bool usage; // the usage follows
    std::FILE* stream;
    int status;
};

void PrintTo(const AnswerCase& value, std::ostream* os) { *os << value.name; }

// Help and version go to stdout with status 0; a refused option goes to stderr with status 2, its
// message followed by the usage. OpenWindow has nothing to say, so its text is empty.
const AnswerCase ANSWER_CASES[] = {
    { "help", { Action::ShowHelp, {}, {} }, "Kullanım: vodra [SEÇENEK] [--] [RESİM]\n", true,
        stdout, 0 },
    { "version", { Action::ShowVersion, {}, {} }, "Vodra " VODRA_VERSION "\n", false, stdout, 0 },
    { "refused", { Action::RefuseOption, {}, "--bogus" }, "vodra: bilinmeyen seçenek: --bogus\n",
        true, stderr, 2 },
    { "window", { Action::OpenWindow, { "a.png" }, {} }, "", false, stdout, 0 },
};

class Answer : public ::testing::TestWithParam<AnswerCase> { };

TEST_P(Answer, SaysWhatWhereWithItsStatus)
{
    const AnswerCase& c = GetParam();
    const TerminalAnswer answer = terminalAnswer(c.asked);
    // The literals hold Turkish letters in UTF-8, which have to be decoded before the comparison.
    const QString opening = QString::fromUtf8(c.opening);
    if (c.usage) {
        // The usage is taken from the help answer so that its wording is not repeated here. For
        // the help case both checks look at the same text, which begins with the opening line and
        // is the usage from end to end.
        const QString usage = terminalAnswer({ Action::ShowHelp, {}, {} }).text;
        EXPECT_TRUE(answer.text.startsWith(opening)) << answer.text.toStdString();
        EXPECT_TRUE(answer.text.endsWith(usage)) << answer.text.toStdString();
    } else {
        EXPECT_EQ(answer.text, opening);
    }
    // The answer carries the stream and the status as plain values, so they can be compared
    // without capturing output or ending the process.
    EXPECT_EQ(answer.stream, c.stream);
    EXPECT_EQ(answer.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Table, Answer, ::testing::ValuesIn(ANSWER_CASES),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
