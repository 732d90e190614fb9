// SPDX-License-Identifier: GPL-3.0-or-later
// Number conversions as users type them (under the regional settings they use) and file-name
// pieces.
#include <gtest/gtest.h>

#include "platform_runtime.h"

#include <cmath>
#include <limits>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

// Tables of typed text and paths drive the parameterised tests here, with each row run as a test
// of its own against StrToIntDef, StrToFloatDef, ExtractFileName or ChangeFileExt. Rejected
// numbers are recognised by the default of -1 that the tests pass in. The number tests with
// decimals also depend on Qt's process-wide default locale, which is set before each conversion
// and put back after it. FileExists is checked against real entries in a temporary folder.
struct IntCase {
    const char* name;
    QString text;
    int expected; // with default -1
};

class StrToInt : public ::testing::TestWithParam<IntCase> { };

TEST_P(StrToInt, ParsesWhatAUserTypesOrGivesTheDefault)
{
    EXPECT_EQ(StrToIntDef(GetParam().text, -1), GetParam().expected);
}

// The two ends of the int range must parse, while 2147483648, one past the top, must give the
// default instead of wrapping round. The lambda turns the first field into the test's name, so
// these must stay unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Runtime, StrToInt,
    ::testing::Values(IntCase { "plain", "640", 640 }, IntCase { "blanks_around", "  12 \t", 12 },
        IntCase { "negative", "-5", -5 }, IntCase { "plus_sign", "+7", 7 },
        IntCase { "leading_zeros", "007", 7 }, IntCase { "trailing_letters", "12a", -1 },
        IntCase { "letters", "abc", -1 }, IntCase { "empty", "", -1 },
        IntCase { "blank", "   ", -1 }, IntCase { "decimal", "1.5", -1 },
        IntCase { "inner_blank", "1 2", -1 }, IntCase { "percent", "50%", -1 },
        IntCase { "hex", "0x10", -1 }, IntCase { "largest", "2147483647", 2147483647 },
        IntCase { "smallest", "-2147483648", std::numeric_limits<int>::min() },
        IntCase { "too_large", "2147483648", -1 },
        IntCase { "far_too_large", "99999999999999999999", -1 }),
    [](const auto& info) { return std::string(info.param.name); });

struct FloatCase {
    const char* name;
    const char* locale;
    QString text;
    double expected; // with default -1
};

class StrToFloat : public ::testing::TestWithParam<FloatCase> {
protected:
    // The default locale belongs to the whole process, so a row that left tr_TR behind would
    // change later tests. GoogleTest runs this even when the test body has failed.
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::C)); }
};

TEST_P(StrToFloat, UsesTheUsersDecimalSeparator)
{
    QLocale::setDefault(QLocale(GetParam().locale));
    // Exact comparison works because values such as 50.5, 12.25 and -3.5 have exact binary forms.
    // A new row with, say, 0.1 would rely on correct rounding as well.
    EXPECT_EQ(StrToFloatDef(GetParam().text, -1.0), GetParam().expected);
}

// The same text changes meaning with the locale: "50,5" is 50.5 under tr_TR but gives -1 under
// en_US. Grouped digits are refused, and so are infinity, not-a-number and a value too large for a
// double.
INSTANTIATE_TEST_SUITE_P(Runtime, StrToFloat,
    ::testing::Values(FloatCase { "turkish_comma", "tr_TR", "50,5", 50.5 },
        FloatCase { "german_comma", "de_DE", "50,5", 50.5 },
        FloatCase { "turkish_point_is_not_decimal", "tr_TR", "50.5", -1 },
        FloatCase { "german_thousands_rejected", "de_DE", "1.000,5", -1 },
        FloatCase { "english_point", "en_US", "50.5", 50.5 },
        FloatCase { "english_comma_is_not_decimal", "en_US", "50,5", -1 },
        FloatCase { "blanks_around", "tr_TR", " 12,25 ", 12.25 },
        FloatCase { "integer", "tr_TR", "200", 200 },
        FloatCase { "negative", "tr_TR", "-3,5", -3.5 },
        FloatCase { "exponent", "en_US", "1e2", 100 }, FloatCase { "empty", "tr_TR", "", -1 },
        FloatCase { "letters", "tr_TR", "yarım", -1 }, FloatCase { "infinity", "en_US", "inf", -1 },
        FloatCase { "not_a_number", "en_US", "nan", -1 },
        FloatCase { "overflow", "en_US", "1e999", -1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileExists, TrueForFilesOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("resim.png");
    // The temporary QFile closes at the end of the statement, leaving an empty file on disk.
    QFile(file).open(QIODevice::WriteOnly);
    // A folder with a picture's extension shows that the kind of entry decides, not its name.
    QDir(dir.path()).mkdir("klasor.png");
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(dir.filePath("klasor.png")));
    EXPECT_FALSE(FileExists(dir.filePath("yok.png")));
    EXPECT_FALSE(FileExists(QString()));
}

struct NameCase {
    const char* name;
    QString path;
    QString fileName;
    QString withoutExtension;
};

class FileNames : public ::testing::TestWithParam<NameCase> { };

TEST_P(FileNames, NameAfterTheLastSeparatorAndUpToItsLastDot)
{
    EXPECT_EQ(ExtractFileName(GetParam().path), GetParam().fileName);
    // An empty extension strips the last one: "/tmp/tatil.2024.jpg" first becomes
    // "tatil.2024.jpg", then "tatil.2024".
    EXPECT_EQ(
        ChangeFileExt(ExtractFileName(GetParam().path), QString()), GetParam().withoutExtension);
}

INSTANTIATE_TEST_SUITE_P(Runtime, FileNames,
    ::testing::Values(NameCase { "full_path", "/home/ali/resim.png", "resim.png", "resim" },
        NameCase { "bare_name", "resim.png", "resim.png", "resim" },
        NameCase { "two_dots", "/tmp/tatil.2024.jpg", "tatil.2024.jpg", "tatil.2024" },
        NameCase { "no_extension", "/tmp/resim", "resim", "resim" },
        NameCase { "dot_only_in_folder", "/tmp/a.b/resim", "resim", "resim" },
        NameCase { "folder_path", "/tmp/", "", "" },
        NameCase { "turkish_letters", QStringLiteral("/ev/çizim ğüş.gif"),
            QStringLiteral("çizim ğüş.gif"), QStringLiteral("çizim ğüş") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChangeFileExt, ReplacesOrAppendsTheExtension)
{
    EXPECT_EQ(ChangeFileExt("/tmp/resim.png", ".jpg"), "/tmp/resim.jpg");
    // The only dot is in the folder's name, so the extension is appended; cutting at that dot
    // would lose "/resim".
    EXPECT_EQ(ChangeFileExt("/tmp/a.b/resim", ".bmp"), "/tmp/a.b/resim.bmp");
}
