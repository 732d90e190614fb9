// SPDX-License-Identifier: GPL-3.0-or-later
#include "u_vodra_iletiler.h"

#include "platform_error.h"
#include "platform_picture.h"
#include "vodra_version.h"

#include <new>

namespace {

// Turns an exception into the text of an error box, and supplies the fixed texts of the other
// boxes. openFailureText and saveFailureText put the path on the first line and call errorReason
// for the second, which looks at the error's type and hands a kind and its detail to
// platformReason. Small helpers there append the detail in parentheses, or leave the parentheses
// out when it is empty. The functions only return strings; showing them is up to the caller.
const QString LINE_BREAK = QStringLiteral("\r\n");

QString withDetail(const QString& reason, const QString& detail)
{
    return detail.isEmpty() ? reason : reason + QStringLiteral(" (") + detail + u')';
}

// The size gets its unit here: "9000 × 9000" ends the reason with "(9000 × 9000 piksel)".
// Emptiness is tested before the unit is added, since withDetail would then see a text that is not
// empty and show "( piksel)".
QString withSize(const QString& reason, const QString& size)
{
    return size.isEmpty() ? reason : withDetail(reason, size + QStringLiteral(" piksel"));
}

// Shared by ErrorKind::Unexpected, values outside the enumeration and exceptions of other types,
// so that all three read alike.
QString unexpected(const QString& detail)
{
    return withDetail(QStringLiteral("Beklenmeyen bir hata oluştu"), detail);
}

// One case per kind, without a default: a kind added without its wording does not compile.
QString platformReason(ErrorKind kind, const QString& detail)
{
    switch (kind) {
    case ErrorKind::FileMissing:
        return QStringLiteral("Dosya bulunamadı");
    case ErrorKind::ReadFailed:
        return withDetail(QStringLiteral("Dosya okunamadı"), detail);
    case ErrorKind::IsFolder:
        return QStringLiteral("Bu bir klasör, dosya değil");
    case ErrorKind::NotRegularFile:
        return QStringLiteral("Bu sıradan bir dosya değil: bir aygıt, boru ya da soket");
    case ErrorKind::EmptyFile:
        return QStringLiteral("Dosya boş");
    case ErrorKind::UnknownExtension:
        return QStringLiteral("Unknown picture file extension (.%1)").arg(detail);
    case ErrorKind::WrongFormat:
        // The detail is a word inside this sentence, not an addition after it, so whoever raises
        // this kind must supply it: "PNG" gives "Dosya bir PNG resmi değil".
        return QStringLiteral("Dosya bir %1 resmi değil").arg(detail);
    case ErrorKind::Damaged:
        return withDetail(QStringLiteral("Dosya eksik ya da bozuk"), detail);
    case ErrorKind::Unsupported:
        return withDetail(
            QStringLiteral("Resim, biçiminin desteklenmeyen bir türünde kaydedilmiş"), detail);
    case ErrorKind::TooLarge:
        // arg() fills in the limit before withSize appends the detail, so a percent sign in the
        // detail is not taken for a placeholder.
        return withSize(QStringLiteral("Resim çok büyük: bir kenarı en fazla %1 piksel olabilir")
                            .arg(maxPictureSide),
            detail);
    case ErrorKind::TooManyPixels:
        return withSize(QStringLiteral("Resim çok büyük: en fazla %1 milyon piksel olabilir")
                            .arg(maxPicturePixels / 1000000),
            detail);
    case ErrorKind::ExceedsMemory:
        return withSize(
            QStringLiteral("Resim, kullanılabilir belleğe sığmayacak kadar büyük"), detail);
    case ErrorKind::OutOfMemory:
        return QStringLiteral("Bellek yetersiz");
    case ErrorKind::NoPixels:
        return QStringLiteral("Resimde hiç piksel yok");
    case ErrorKind::Unexpected:
        return unexpected(detail);
    case ErrorKind::Cancelled:
        return cancelledText();
    case ErrorKind::WriteFailed:
        return withDetail(QStringLiteral("Dosya yazılamadı"), detail);
    case ErrorKind::NoPermission:
        return QStringLiteral("Erişim izniniz yok");
    case ErrorKind::ReadOnlyFile:
        return QStringLiteral("Dosya salt okunur");
    case ErrorKind::ReadOnlyDisk:
        return QStringLiteral("Disk salt okunur");
    case ErrorKind::DiskFull:
        return QStringLiteral("Diskte yeterli boş yer yok");
    case ErrorKind::FileTooBig:
        return QStringLiteral("Dosya, izin verilen en büyük boyutu aşıyor");
    case ErrorKind::FolderMissing:
        return QStringLiteral("Klasör bulunamadı");
    case ErrorKind::LinkLoop:
        return QStringLiteral("Sembolik bağlantılar bir döngü oluşturuyor");
    case ErrorKind::ForeignLink:
        return QStringLiteral(
            "Dosya adı, paylaşılan bir klasörde başka bir kullanıcının koyduğu bir bağlantı");
    case ErrorKind::NameTooLong:
        return QStringLiteral("Dosya adı çok uzun");
    case ErrorKind::TooLargeForFormat:
        return QStringLiteral("Resim %1 biçimi için çok büyük").arg(detail);
    case ErrorKind::ReadOnlyFormat:
        return QStringLiteral("Resimler %1 biçiminde kaydedilemez; başka bir uzantı seçin")
            .arg(detail);
    case ErrorKind::EncoderFailed:
        return withDetail(QStringLiteral("Resim bu biçimde yazılamadı"), detail);
    case ErrorKind::NoPictureOnClipboard:
        return QStringLiteral("Panoda resim yok");
    case ErrorKind::ClipboardUnreadable:
        return QStringLiteral("Panodaki resim okunamadı");
    case ErrorKind::PrintNotStarted:
        return QStringLiteral("Yazdırma başlatılamadı");
    case ErrorKind::PrintNotFinished:
        return QStringLiteral("Yazdırma tamamlanamadı");
    }
    // Each case returns, so nothing else gets past the switch; without this line such a value
    // would run off the function's end, which is undefined behaviour.
    return unexpected(detail); // a value outside the enumeration
}

} // namespace

QString errorReason(const std::exception& error)
{
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, and it
    // matches derived types too. The argument must refer to the thrown object itself, as a copy
    // sliced to std::exception would lose the kind and detail.
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error))
        return platformReason(platform->kind(), platform->detail());
    // A failed allocation reads the same as the OutOfMemory kind, and its what() text is not
    // shown.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return platformReason(ErrorKind::OutOfMemory, {});
    return unexpected(QString::fromUtf8(error.what()));
}

QString openFailureText(const QString& path, const std::exception& error)
{
    // The path is concatenated, not put through arg(), so a file named "%1.png" is shown as it is.
    return QStringLiteral("Açılamadı: ") + path + LINE_BREAK + errorReason(error);
}

QString saveFailureText(const QString& path, const std::exception& error)
{
    return QStringLiteral("Kaydedilemedi: ") + path + LINE_BREAK + errorReason(error);
}

QString cancelledText() { return QStringLiteral("İptal edildi"); }

QString messageCaption() { return QStringLiteral("Vodra"); }

QString saveChangesQuestion() { return QStringLiteral("Değişiklikler kaydedilsin mi?"); }

QString noPrinterText() { return QStringLiteral("Yüklü yazıcı bulunamadı."); }

QString noPrinterCaption() { return QStringLiteral("Yazdır"); }

QString aboutText()
{
    // VODRA_VERSION must be a string literal, since it is joined to its neighbours at compile
    // time. A piece without a closing CR LF runs on into the next, so the last two make one line.
    return QStringLiteral("Vodra " VODRA_VERSION "\r\n"
                          "Maruvex\r\n"
                          "\r\n"
                          "Kısayollar: Ctrl+tekerlek yakınlaştırır, Shift ile kare/daire/45°,\r\n"
                          "sol tık birincil, sağ tık ikincil renk; seçimi Ctrl ile sürükleyince "
                          "kopyası taşınır.");
}

QString aboutCaption() { return QStringLiteral("Hakkında"); }
