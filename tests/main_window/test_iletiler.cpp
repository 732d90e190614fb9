// SPDX-License-Identifier: GPL-3.0-or-later
// The message catalogue: what the user reads for every kind of error, with the library's or the
// system's words only as a detail in parentheses, and the same words in the default error
// report once the window exists.
#include "platform_application.h"
#include "platform_error.h"
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"
#include "u_vodra_iletiler.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

// Checks the exact text a user reads when something fails, by handing exceptions to the catalogue
// and comparing whole strings. Each table row becomes a PlatformError that goes through
// errorReason, so a changed word or a detail wrongly kept or dropped fails one separately named
// test. Later tests cover exceptions of other types, the two-line texts for failed opening and
// saving, and the default error report. That last path needs scripted dialogs and a living
// TAnaForm, because there the text is read from the recorded dialogs.
struct Wording {
    ErrorKind kind;
    // UTF-8 text given to the error as its detail. Use "" for none, not null: the test name
    // generator reads the first character.
    const char* detail;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Wording.
// Without it a failing case would print the raw bytes of the struct.
void PrintTo(const Wording& value, std::ostream* os) { *os << errorKindName(value.kind); }

// A detail is treated in one of three ways: added in parentheses (ReadFailed), left out
// (FileMissing) or worked into the sentence ("JPEG" in WrongFormat). A kind can have at most two
// rows, one with an empty detail and one with a filled one, since the test name tells them apart
// by nothing else.
const Wording WORDINGS[] = {
    { ErrorKind::FileMissing, "No such file or directory", "Dosya bulunamadı" },
    { ErrorKind::ReadFailed, "Input/output error", "Dosya okunamadı (Input/output error)" },
    { ErrorKind::IsFolder, "Is a directory", "Bu bir klasör, dosya değil" },
    { ErrorKind::NotRegularFile, "", "Bu sıradan bir dosya değil: bir aygıt, boru ya da soket" },
    { ErrorKind::EmptyFile, "", "Dosya boş" },
    { ErrorKind::UnknownExtension, "txt", "Unknown picture file extension (.txt)" },
    { ErrorKind::UnknownExtension, "", "Unknown picture file extension (.)" },
    { ErrorKind::WrongFormat, "JPEG", "Dosya bir JPEG resmi değil" },
    { ErrorKind::Damaged, "", "Dosya eksik ya da bozuk" },
    { ErrorKind::Damaged, "IHDR: CRC error", "Dosya eksik ya da bozuk (IHDR: CRC error)" },
    { ErrorKind::Unsupported, "Unsupported JPEG data precision 12",
        "Resim, biçiminin desteklenmeyen bir türünde kaydedilmiş (Unsupported JPEG data "
        "precision 12)" },
    { ErrorKind::TooLarge, "70000 × 70000",
        "Resim çok büyük: bir kenarı en fazla 65535 piksel olabilir (70000 × 70000 piksel)" },
    { ErrorKind::TooManyPixels, "65535 × 65535",
        "Resim çok büyük: en fazla 256 milyon piksel olabilir (65535 × 65535 piksel)" },
    { ErrorKind::ExceedsMemory, "16000 × 16000",
        "Resim, kullanılabilir belleğe sığmayacak kadar büyük (16000 × 16000 piksel)" },
    { ErrorKind::OutOfMemory, "", "Bellek yetersiz" },
    { ErrorKind::OutOfMemory, "Insufficient memory (case 4)", "Bellek yetersiz" },
    { ErrorKind::NoPixels, "", "Resimde hiç piksel yok" },
    { ErrorKind::Unexpected, "", "Beklenmeyen bir hata oluştu" },
    { ErrorKind::Cancelled, "", "İptal edildi" },
    { ErrorKind::WriteFailed, "Input/output error", "Dosya yazılamadı (Input/output error)" },
    { ErrorKind::NoPermission, "Permission denied", "Erişim izniniz yok" },
    { ErrorKind::ReadOnlyFile, "", "Dosya salt okunur" },
    { ErrorKind::ReadOnlyDisk, "Read-only file system", "Disk salt okunur" },
    { ErrorKind::DiskFull, "No space left on device", "Diskte yeterli boş yer yok" },
    { ErrorKind::FileTooBig, "File too large", "Dosya, izin verilen en büyük boyutu aşıyor" },
    { ErrorKind::FolderMissing, "No such file or directory", "Klasör bulunamadı" },
    { ErrorKind::LinkLoop, "Too many levels of symbolic links",
        "Sembolik bağlantılar bir döngü oluşturuyor" },
    { ErrorKind::ForeignLink, "",
        "Dosya adı, paylaşılan bir klasörde başka bir kullanıcının koyduğu bir bağlantı" },
    { ErrorKind::NameTooLong, "File name too long", "Dosya adı çok uzun" },
    { ErrorKind::TooLargeForFormat, "BMP", "Resim BMP biçimi için çok büyük" },
    { ErrorKind::ReadOnlyFormat, "HEIF",
        "Resimler HEIF biçiminde kaydedilemez; başka bir uzantı seçin" },
    { ErrorKind::EncoderFailed, "Write failed", "Resim bu biçimde yazılamadı (Write failed)" },
    { ErrorKind::NoPictureOnClipboard, "", "Panoda resim yok" },
    { ErrorKind::ClipboardUnreadable, "", "Panodaki resim okunamadı" },
    { ErrorKind::PrintNotStarted, "", "Yazdırma başlatılamadı" },
    { ErrorKind::PrintNotFinished, "", "Yazdırma tamamlanamadı" },
};

// Empty because the cases share no state; it supplies the suite name and the parameter type.
class ErrorWordings : public ::testing::TestWithParam<Wording> { };

TEST_P(ErrorWordings, SayWhyInTurkish)
{
    const Wording& w = GetParam();
    // The comparison covers the whole string, so a missing detail must leave no empty parentheses:
    // Damaged with "" gives just "Dosya eksik ya da bozuk", while "IHDR: CRC error" is appended to
    // it in parentheses.
    EXPECT_EQ(errorReason(PlatformError(w.kind, QString::fromUtf8(w.detail))),
        QString::fromUtf8(w.reason));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ErrorWordings, ::testing::ValuesIn(WORDINGS),
    [](const ::testing::TestParamInfo<Wording>& info) {
        // GoogleTest requires unique names made of letters, digits and underscores. An empty
        // detail starts with the terminating zero and adds nothing, so the two Damaged rows differ
        // by the suffix "_detail".
        return std::string(errorKindName(info.param.kind)) + (*info.param.detail ? "_detail" : "");
    });

TEST(ErrorReason, ErrorsFromOutsideThePlatformAreWordedToo)
{
    EXPECT_EQ(errorReason(std::bad_alloc()), QStringLiteral("Bellek yetersiz"));
    EXPECT_EQ(errorReason(OutOfMemory()), QStringLiteral("Bellek yetersiz"));
    // An exception with no wording of its own falls back to the text for unexpected errors, with
    // its what() string as the detail. For std::bad_alloc above, no such detail may appear.
    EXPECT_EQ(errorReason(std::invalid_argument("reduceBlocks works on 32-bit bitmaps")),
        QStringLiteral("Beklenmeyen bir hata oluştu (reduceBlocks works on 32-bit bitmaps)"));
}

TEST(FailureTexts, LeadInPathCrLfReason)
{
    // The path appears in full, and the separator is CR LF, not a lone line feed.
    EXPECT_EQ(
        openFailureText(QStringLiteral("/ev/ayşe/deniz.png"), PlatformError(ErrorKind::EmptyFile)),
        QStringLiteral("Açılamadı: /ev/ayşe/deniz.png\r\nDosya boş"));
    // The English detail disappears here too, as in the ReadOnlyDisk row of the table: the second
    // line is the same reason errorReason gives.
    EXPECT_EQ(saveFailureText(QStringLiteral("/salt/okunur.bmp"),
                  PlatformError(ErrorKind::ReadOnlyDisk, QStringLiteral("Read-only file system"))),
        QStringLiteral("Kaydedilemedi: /salt/okunur.bmp\r\nDisk salt okunur"));
}

// The clipboard and the printer raise their errors into the default report, which the window
// words with the same catalogue.
TEST(DefaultErrorReport, SpeaksTheCatalogueOnceTheWindowExists)
{
    // Installed before the form and destroyed after it, since locals go in reverse order; the
    // dialogs therefore cover the form's whole life.
    auto dialogs = ScriptedDialogs::install();
    TAnaForm form;
    // Each lambda throws at once. reportErrorsOf has to catch the exception and report it, or it
    // would escape and fail the test.
    reportErrorsOf([] { throw PlatformError(ErrorKind::NoPictureOnClipboard); });
    reportErrorsOf([] { throw PlatformError(ErrorKind::PrintNotFinished); });
    reportErrorsOf([] { throw std::bad_alloc(); });
    // Exactly one dialog per error, in the order thrown. This is an ASSERT because the lines below
    // index the list up to 2.
    ASSERT_EQ(dialogs->asked().size(), 3u);
    EXPECT_EQ(dialogs->asked()[0].text, QStringLiteral("Panoda resim yok"));
    EXPECT_EQ(dialogs->asked()[0].caption, QStringLiteral("Vodra"));
    // Compared for equality, so no further flag may be set beside the error icon.
    EXPECT_EQ(dialogs->asked()[0].flags, MB_ICONERROR);
    EXPECT_EQ(dialogs->asked()[1].text, QStringLiteral("Yazdırma tamamlanamadı"));
    EXPECT_EQ(dialogs->asked()[2].text, QStringLiteral("Bellek yetersiz"));
}

} // namespace
