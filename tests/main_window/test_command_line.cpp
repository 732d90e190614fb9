// The command line as a table: which arguments are options, where "--" ends them, which
// pictures reach the window; and what the terminal answers say.
#include <gtest/gtest.h>

#include "u_vodra_komut_satiri.h"

#include <ostream>

namespace {

using Action = CommandLine::Action;

struct ParseCase {
    const char* name;
    QStringList arguments;
    Action action;
    QStringList pictures;
};

void PrintTo(const ParseCase& value, std::ostream* os) { *os << value.name; }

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
    { "dash_name_is_a_picture", { "-x.png" }, Action::OpenWindow, { "-x.png" } },
    { "unknown_long_option_is_a_picture", { "--yardim" }, Action::OpenWindow, { "--yardim" } },
    { "options_are_case_sensitive", { "--HELP", "-H" }, Action::OpenWindow, { "--HELP", "-H" } },
    { "single_dash_help_is_a_picture", { "-help" }, Action::OpenWindow, { "-help" } },
    { "empty_argument_is_kept", { "", "a.png" }, Action::OpenWindow, { "", "a.png" } },
    { "unicode_name", { "çizim ğüşİ.png" }, Action::OpenWindow, { "çizim ğüşİ.png" } },
};

class Parse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(Parse, DecidesTheActionAndThePictures)
{
    const ParseCase& c = GetParam();
    const CommandLine asked = parseCommandLine(c.arguments);
    EXPECT_EQ(asked.action, c.action);
    EXPECT_EQ(asked.pictures, c.pictures);
}

INSTANTIATE_TEST_SUITE_P(Table, Parse, ::testing::ValuesIn(PARSE_CASES),
    [](const auto& info) { return std::string(info.param.name); });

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

TEST(Arguments, SkipTheProgramNameAndReadUtf8)
{
    const char* argv[] = { "/usr/bin/vodra", "--", "r\xC3\xBCzgar.png" };
    EXPECT_EQ(argumentsOf(3, argv), QStringList({ "--", "rüzgar.png" }));
    EXPECT_EQ(argumentsOf(1, argv), QStringList());
}

TEST(TerminalAnswer, UsageInTurkishNamesEveryOption)
{
    const QString usage = terminalAnswer(Action::ShowHelp);
    EXPECT_TRUE(usage.startsWith("Kullanım: vodra ")) << usage.toStdString();
    EXPECT_TRUE(usage.endsWith('\n'));
    for (const char* option : { "-h,", "--help", "--version", "  -- " })
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
}

} // namespace
