// SPDX-License-Identifier: GPL-3.0-or-later
// The five decoder defects as a user meets them in the window: a GIF whose codes start 12 bits
// wide, the deepest and the truly largest icon image open; a BMP whose pixels start inside its
// palette and a short PNG claiming a huge chunk are refused with the open message, the document
// kept as it was.
#include "bitmap_compare.h"
#include "picture_files.h"
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"
#include "u_vodra_islem.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

// Turns small byte arrays, built in memory, into files in a temporary folder and has the form open
// them by path. Two tables drive two parameterised tests: one expects a size and one pixel's
// colour, the other a refusal. Both share a fixture that installs scripted dialogs before it
// builds the form, so a message box is recorded rather than shown, and its text can be checked
// afterwards.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct OpensCase {
    const char* name;
    const char* fileName;
    QByteArray (*content)();
    int width;
    int height;
    std::uint32_t colour; // of the pixel at (1, 1)
};

// Twelve pixels of index 1 fill the 4 x 3 picture, so each should show the second palette entry,
// 0x0000FF. GIF stores the code size one below the width of the first codes: 11 gives 12 bits.
QByteArray wideCodesGif()
{
    return literalGif(4, 3, { 0x00FF00, 0x0000FF }, std::vector<int>(12, 1), 11);
}

// Both images are 32 pixels wide, so only the depth can decide. The 8-bit one comes first: taking
// the first match would show 0x111111 and not 0x336699.
QByteArray iconOfDepths()
{
    return iconFile(
        { { 32, IconImage { .size = 32, .colour = 0x111111, .png = false, .bits = 8 }.bytes() },
            { 32,
                IconImage { .size = 32, .colour = 0x336699, .png = false, .bits = 32 }.bytes() } });
}

// The first entry is listed as 16 but holds 48 pixels. A choice by the listed sizes would take the
// second image, giving 32 x 32 in 0x111111.
QByteArray iconUnderstatingItsSize()
{
    return iconFile({ { 16, IconImage { .size = 48, .colour = 0xCC0000, .png = false }.bytes() },
        { 32, IconImage { .size = 32, .colour = 0x111111, .png = false }.bytes() } });
}

const OpensCase opensCases[] = {
    { "gif_codes_12_bits_wide", "genis.gif", wideCodesGif, 4, 3, 0x0000FF },
    { "icon_deepest_of_one_size", "derin.ico", iconOfDepths, 32, 32, 0x336699 },
    { "icon_by_its_header", "baslik.ico", iconUnderstatingItsSize, 48, 48, 0xCC0000 },
};

void PrintTo(const OpensCase& c, std::ostream* out) { *out << c.name; }

// Members are destroyed in reverse order: the form goes first, while the dialogs it may call and
// the folder still exist.
class WindowDecoderDefects : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    TAnaForm form;
};

class WindowOpensMended : public WindowDecoderDefects,
                          public ::testing::WithParamInterface<OpensCase> { };

TEST_P(WindowOpensMended, AsOtherProgramsShowIt)
{
    const OpensCase& c = GetParam();
    writeAll(path(c.fileName), c.content());
    ASSERT_TRUE(form.DosyaAc(path(c.fileName)));
    EXPECT_TRUE(dialogs->asked().empty());
    EXPECT_EQ(form.tuval()->Vodra().Width(), c.width);
    EXPECT_EQ(form.tuval()->Vodra().Height(), c.height);
    EXPECT_EQ(RgbAt(form.tuval()->Vodra(), 1, 1), c.colour);
}

INSTANTIATE_TEST_SUITE_P(Files, WindowOpensMended, ::testing::ValuesIn(opensCases),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    const char* fileName;
    QByteArray (*content)();
};

QByteArray bmpWithPixelsInsideItsPalette()
{
    BmpFile f;
    f.width = 4;
    f.height = 2;
    f.bits = 8;
    f.palette = std::vector<std::uint32_t>(16, 0x808080);
    f.pixels = QByteArray(8, '\x01');
    // The headers end at 54 and the 16 palette entries of 4 bytes at 118, so this offset, 70, lies
    // inside the palette.
    f.dataOffset = 14 + 40 + 4 * 4; // four entries in
    return f.bytes();
}

// 57 bytes: a 1 x 1 picture and a text chunk that claims 1 GiB.
QByteArray pngClaimingAGibibyte()
{
    // The length is given because the literal holds zero bytes: 8 of signature, 25 of IHDR, then 8
    // of chunk length and type make 41. The length bytes 40 00 00 00 are big-endian, 2^30.
    return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0\x90wS\xde"
                      "\x40\0\0\0tEXt",
               41)
        + QByteArray(16, '\0');
}

const RefusedCase refusedCases[] = {
    { "bmp_pixels_inside_the_palette", "palet.bmp", bmpWithPixelsInsideItsPalette },
    { "png_claiming_a_gibibyte", "iddia.png", pngClaimingAGibibyte },
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class WindowRefusesDamage : public WindowDecoderDefects,
                            public ::testing::WithParamInterface<RefusedCase> { };

TEST_P(WindowRefusesDamage, WithTheOpenMessageAndKeepsTheDocument)
{
    const RefusedCase& c = GetParam();
    // 7 x 5 matches neither refused picture (4 x 2 and 1 x 1), so a document replaced by mistake
    // would show in the comparison.
    form.tuval()->YeniBos(7, 5);
    const auto before = BitmapKopya(form.tuval()->Vodra());
    writeAll(path(c.fileName), c.content());
    EXPECT_FALSE(form.DosyaAc(path(c.fileName)));
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked()[0].text,
        QStringLiteral("Açılamadı: ") + path(c.fileName)
            + QStringLiteral("\r\nDosya eksik ya da bozuk"));
    EXPECT_TRUE(form.dosya().isEmpty());
    EXPECT_TRUE(CompareBitmaps(form.tuval()->Vodra(), *before));
}

INSTANTIATE_TEST_SUITE_P(Files, WindowRefusesDamage, ::testing::ValuesIn(refusedCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
