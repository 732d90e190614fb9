// The format registry: its rows are consistent, their signatures are those of real files (ours,
// and Qt's for icons), their MIME types are the ones the desktop's database gives their
// extensions, and the loader and the encoder choice follow them.
#include "codec_support.h"
#include "platform_codecs_internal.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QSet>
#include <QTemporaryDir>

namespace {

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

const PictureFormat& formatNamed(QStringView name)
{
    for (const PictureFormat& format : pictureFormats()) {
        if (format.name == name)
            return format;
    }
    ADD_FAILURE() << "no format " << name.toString().toStdString();
    return pictureFormats().front();
}

TEST(PictureFormats, RowsAreConsistent)
{
    QSet<QString> extensions;
    for (const PictureFormat& format : pictureFormats()) {
        const std::string name = format.name.toString().toStdString();
        EXPECT_TRUE(format.decode) << name;
        EXPECT_FALSE(format.signatures.empty()) << name;
        ASSERT_FALSE(format.extensions.empty()) << name;
        for (QStringView extension : format.extensions) {
            EXPECT_TRUE(extension.startsWith(u'.')) << name;
            EXPECT_EQ(extension.toString(), extension.toString().toLower()) << name;
            EXPECT_FALSE(extensions.contains(extension.toString())) << "twice: " << name;
            extensions.insert(extension.toString());
            EXPECT_EQ(formatForExtension(extension), &format) << name;
        }
        EXPECT_EQ(format.dialogLabel.isEmpty(), !format.encoder) << name;
    }
}

TEST(PictureFormats, MimeTypesAreTheDesktopsForTheirExtensions)
{
    const QMimeDatabase database;
    for (const PictureFormat& format : pictureFormats()) {
        for (QStringView extension : format.extensions) {
            const QMimeType type = database.mimeTypeForFile(
                QStringLiteral("picture") + extension.toString(), QMimeDatabase::MatchExtension);
            EXPECT_EQ(type.name(), format.mimeType.toString())
                << extension.toString().toStdString();
        }
    }
}

TEST(PictureFormats, ExtensionsNameFormatsInLowerCaseOnly)
{
    EXPECT_EQ(formatForExtension(u".jpeg"), &formatNamed(u"JPEG"));
    EXPECT_EQ(formatForExtension(u".JPG"), nullptr) << "pictureExtension lowers it first";
    EXPECT_EQ(formatForExtension(u"png"), nullptr);
    EXPECT_EQ(formatForExtension(u""), nullptr);
}

struct EncoderCase {
    const char* path;
    TPictureEncoder encoder;
};

TEST(PictureFormats, TheExtensionsRowChoosesTheEncoder)
{
    const EncoderCase cases[] = {
        { "a.png", TPictureEncoder::Png },
        { "a.PNG", TPictureEncoder::Png },
        { "a.Jpeg", TPictureEncoder::Jpeg },
        { "a.jpg", TPictureEncoder::Jpeg },
        { "a.gif", TPictureEncoder::Gif },
        { "a.bmp", TPictureEncoder::Bmp },
        { "a.ico", fallbackEncoder }, // read only
        { "a.txt", fallbackEncoder },
        { "a", fallbackEncoder },
        { "folder.png/a", fallbackEncoder },
    };
    for (const EncoderCase& c : cases)
        EXPECT_EQ(encoderForPath(c.path), c.encoder) << c.path;
}

// A file of every format, as our encoders (or, for icons, Qt's) write it.
QByteArray fileOf(const PictureFormat& format, QTemporaryDir& folder)
{
    const auto picture = paletteBitmap(6, 4, 5);
    if (!format.encoder) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(
            QImageWriter(&buffer, format.extensions[0].mid(1).toLatin1()).write(picture->view()));
        return bytes;
    }
    const QString path
        = folder.filePath(QStringLiteral("picture") + format.extensions[0].toString());
    saveWithOurs(*picture, path);
    return readBytes(path);
}

TEST(PictureFormats, SignaturesAreThoseOfRealFilesAndOfNoOtherFormat)
{
    QTemporaryDir folder;
    for (const PictureFormat& format : pictureFormats()) {
        const QByteArray file = fileOf(format, folder);
        ASSERT_FALSE(file.isEmpty()) << format.name.toString().toStdString();
        for (const PictureFormat& other : pictureFormats()) {
            EXPECT_EQ(matchSignature(other, bytesOf(file)),
                &other == &format ? SignatureMatch::Whole : SignatureMatch::None)
                << format.name.toString().toStdString() << " file, "
                << other.name.toString().toStdString() << " row";
        }
    }
}

struct SignatureCase {
    const char* name;
    QByteArray first;
    SignatureMatch match;
};

// A row of the kind the next formats need: a signature with bytes that may be anything.
constexpr std::string_view riffSignatures[] = { "52494646????????57454250" };
constexpr QStringView riffExtensions[] = { u".riff-test" };
constexpr PictureFormat riffRow { u"RIFF", u"image/x-test", u"", riffExtensions, riffSignatures,
    nullptr, std::nullopt, false };

TEST(PictureFormats, SignaturesMatchWholeCutShortOrNot)
{
    const SignatureCase cases[] = {
        { "whole", QByteArray("RIFF\x01\x02\x03\x04WEBPVP8 ", 16), SignatureMatch::Whole },
        { "any_bytes_in_the_gap", QByteArray("RIFF\xFF\x00\xFF\x00WEBP", 12),
            SignatureMatch::Whole },
        { "cut_in_the_gap", QByteArray("RIFF\x01\x02", 6), SignatureMatch::CutShort },
        { "cut_after_the_gap", QByteArray("RIFF\x01\x02\x03\x04WE", 10), SignatureMatch::CutShort },
        { "differs_after_the_gap", QByteArray("RIFF\x01\x02\x03\x04WAVE", 12),
            SignatureMatch::None },
        { "differs_at_once", QByteArray("GIF89a"), SignatureMatch::None },
        { "nothing", QByteArray(), SignatureMatch::CutShort },
    };
    for (const SignatureCase& c : cases)
        EXPECT_EQ(matchSignature(riffRow, bytesOf(c.first)), c.match) << c.name;
}

TEST(PictureFormats, EachOfSeveralSignaturesCounts)
{
    const PictureFormat& icon = formatNamed(u"ICO");
    EXPECT_EQ(matchSignature(icon, bytesOf(QByteArray("\0\0\1\0", 4))), SignatureMatch::Whole);
    EXPECT_EQ(matchSignature(icon, bytesOf(QByteArray("\0\0\2\0", 4))), SignatureMatch::Whole);
    EXPECT_EQ(matchSignature(icon, bytesOf(QByteArray("\0\0", 2))), SignatureMatch::CutShort);
    EXPECT_EQ(matchSignature(icon, bytesOf(QByteArray("\0\0\3\0", 4))), SignatureMatch::None);
}

// The loader judges the first bytes before the decoder runs, from files and from memory alike.
TEST(PictureFormats, TheLoaderRefusesFirstBytesThatAreNotTheFormats)
{
    const struct {
        const char* name;
        const char* extension;
        QByteArray bytes;
        RaisedError error;
    } cases[] = {
        { "empty", ".gif", QByteArray(), { ErrorKind::EmptyFile, "" } },
        { "signature_cut", ".png", QByteArray("\x89PN", 3), { ErrorKind::Damaged, "" } },
        { "other_format", ".bmp", QByteArray("GIF89a", 6), { ErrorKind::WrongFormat, "BMP" } },
        { "no_format", ".tif", QByteArray("II*\0", 4), { ErrorKind::UnknownExtension, "tif" } },
    };
    for (const auto& c : cases) {
        ByteSource source(bytesOf(c.bytes));
        EXPECT_EQ(platformErrorOf([&] { loadPicture(c.extension, source); }), c.error) << c.name;
    }
}

} // namespace
