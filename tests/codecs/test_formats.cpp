// SPDX-License-Identifier: GPL-3.0-or-later
// The format registry: its rows are consistent, their signatures are those of real files (ours,
// and Qt's for icons), their MIME types are the ones the desktop's database gives their
// extensions, and the loader and the encoder choice follow them.
#include "library_files.h"
#include "platform_codecs_internal.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QSet>
#include <QTemporaryDir>

namespace {

// The span borrows the array's storage and copies nothing, so the array must outlive it. A
// temporary lives to the end of the full expression it stands in, so a call such as
// matchSignature(icon, bytesOf(QByteArray(...))) still reads live bytes.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

// Returns the registry's own row, not a copy, so callers can compare addresses to tell which row a
// lookup found. An unknown name records a failure without ending the test and hands back the first
// row, just to have a valid reference; this needs a registry that isn't empty.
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
    // One set serves all the rows, so an extension claimed by two formats is caught as well as one
    // listed twice in the same row.
    QSet<QString> extensions;
    for (const PictureFormat& format : pictureFormats()) {
        const std::string name = format.name.toString().toStdString();
        EXPECT_TRUE(format.decode) << name;
        // Content is matched by signatures or by brands. A row may leave one of them empty, but
        // with neither, no file could be recognised as its format.
        EXPECT_FALSE(format.signatures.empty() && format.brands.empty()) << name;
        // This check ends the test, unlike its neighbours: a row without extensions would skip the
        // loop below, and fileOf takes extensions[0] without looking.
        ASSERT_FALSE(format.extensions.empty()) << name;
        for (QStringView extension : format.extensions) {
            EXPECT_TRUE(extension.startsWith(u'.')) << name;
            EXPECT_EQ(extension.toString(), extension.toString().toLower()) << name;
            EXPECT_FALSE(extensions.contains(extension.toString())) << "twice: " << name;
            extensions.insert(extension.toString());
            // Pointers are compared, so the lookup must return this very row. Were an extension in
            // two rows, one of them would fail here.
            EXPECT_EQ(formatForExtension(extension), &format) << name;
        }
        // The label is empty exactly when the row has no encoder: a format that can be written
        // needs a label, and a read-only one must not have one.
        EXPECT_EQ(format.dialogLabel.isEmpty(), !format.encoder) << name;
    }
}

TEST(PictureFormats, MimeTypesAreTheDesktopsForTheirExtensions)
{
    const QMimeDatabase database;
    for (const PictureFormat& format : pictureFormats()) {
        for (QStringView extension : format.extensions) {
            // MatchExtension judges by the name alone, so no file called picture.png has to exist.
            // The answer comes from the MIME database Qt finds on the machine running the test.
            const QMimeType type = database.mimeTypeForFile(
                QStringLiteral("picture") + extension.toString(), QMimeDatabase::MatchExtension);
            EXPECT_EQ(type.name(), format.mimeType.toString())
                << extension.toString().toStdString();
        }
    }
}

TEST(PictureFormats, ExtensionsNameFormatsInLowerCaseOnly)
{
    // The lookup takes an extension just as the rows spell it, with the dot and in lower case.
    // Anything else, the empty string included, gives null and not some default row.
    EXPECT_EQ(formatForExtension(u".jpeg"), &formatNamed(u"JPEG"));
    EXPECT_EQ(formatForExtension(u".JPG"), nullptr) << "pictureExtension lowers it first";
    EXPECT_EQ(formatForExtension(u"png"), nullptr);
    EXPECT_EQ(formatForExtension(u""), nullptr);
}

// The optional keeps two outcomes apart: nullopt is a known format that can't be written, while
// fallbackEncoder is the answer for a name whose extension is unknown or absent.
struct EncoderCase {
    const char* path;
    std::optional<TPictureEncoder> encoder;
};

TEST(PictureFormats, TheExtensionsRowChoosesTheEncoder)
{
    // Letter case doesn't matter here, although formatForExtension itself is strict about it. The
    // last case has a dot in the folder's name only: "folder.png/a" has no extension of its own
    // and gets the fallback, not PNG.
    const EncoderCase cases[] = {
        { "a.png", TPictureEncoder::Png },
        { "a.PNG", TPictureEncoder::Png },
        { "a.Jpeg", TPictureEncoder::Jpeg },
        { "a.jpg", TPictureEncoder::Jpeg },
        { "a.gif", TPictureEncoder::Gif },
        { "a.bmp", TPictureEncoder::Bmp },
        { "a.webp", TPictureEncoder::Webp },
        { "a.TIF", TPictureEncoder::Tiff },
        { "a.tiff", TPictureEncoder::Tiff },
        { "a.ico", std::nullopt }, // read only: nothing else goes under their names
        { "a.heic", std::nullopt },
        { "a.HEIF", std::nullopt },
        { "a.avif", std::nullopt },
        { "a.txt", fallbackEncoder },
        { "a", fallbackEncoder },
        { "folder.png/a", fallbackEncoder },
    };
    for (const EncoderCase& c : cases)
        EXPECT_EQ(encoderForPath(c.path), c.encoder) << c.path;
}

TEST(PictureFormats, AReadOnlyFormatsNameIsRefusedForWritingWithItsName)
{
    // The error carries the row's name, not the extension typed: foto.HEIC is refused as "HEIF".
    // The comparison covers both the kind and this detail.
    EXPECT_EQ(platformErrorOf([] { encoderOrRefuse(QStringLiteral("/x/foto.HEIC")); }),
        (RaisedError { ErrorKind::ReadOnlyFormat, "HEIF" }));
    EXPECT_EQ(platformErrorOf([] { encoderOrRefuse(QStringLiteral("/x/simge.ico")); }),
        (RaisedError { ErrorKind::ReadOnlyFormat, "ICO" }));
    // The last extension decides, so a read-only format's name earlier in the file name doesn't
    // cause a refusal.
    EXPECT_EQ(encoderOrRefuse(QStringLiteral("/x/foto.heic.png")), TPictureEncoder::Png);
}

// A file of every format, as our encoders (or, for icons, Qt's, and for HEIF and AVIF,
// libheif's) write it.
QByteArray fileOf(const PictureFormat& format, QTemporaryDir& folder)
{
    const auto picture = paletteBitmap(6, 4, 5);
    // This must come before the test for a missing encoder: these two rows have none either, and
    // would otherwise go to Qt's writer below.
    if (format.name == u"HEIF" || format.name == u"AVIF") {
        return heifFile(opaque(*picture),
            format.name == u"HEIF" ? heif_compression_HEVC : heif_compression_AV1, false);
    }
    if (!format.encoder) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // mid(1) drops the dot, so ".ico" becomes "ico", the format name QImageWriter expects. A
        // fatal assertion can't be used in a function that returns a value; if writing fails and
        // leaves no bytes, the caller's check for an empty file ends the test.
        EXPECT_TRUE(
            QImageWriter(&buffer, format.extensions[0].mid(1).toLatin1()).write(picture->view()));
        return bytes;
    }
    // The name ends in the row's first extension because the encoder is chosen by the path.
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
        EXPECT_EQ(formatForContent(bytesOf(file)), &format);
        // Every file is held against every row, since formatForContent gives just one answer and
        // would hide a second row that also matches. The other rows must say None: CutShort would
        // mean that the file's bytes agree with a signature as far as they go.
        for (const PictureFormat& other : pictureFormats()) {
            // An AVIF file names the HEIF brand mif1 too; its own row comes first.
            const bool alsoHeif = format.name == u"AVIF" && other.name == u"HEIF";
            EXPECT_EQ(matchSignature(other, bytesOf(file)),
                &other == &format || alsoHeif ? SignatureMatch::Whole : SignatureMatch::None)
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
constexpr PictureFormat riffRow { u"RIFF", u"image/x-test", u"", riffExtensions, riffSignatures, {},
    nullptr, std::nullopt, false };

TEST(PictureFormats, SignaturesMatchWholeCutShortOrNot)
{
    // Whole needs all 12 bytes of the signature, CutShort means that the bytes present agree but
    // run out early, and None that a fixed byte differs. Six bytes ending in the gap are therefore
    // CutShort, and so is empty input, which contradicts nothing. Lengths are given because a
    // QByteArray made from a bare literal would end at the first zero byte.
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

// An ftyp box: its size, "ftyp", the major brand, a minor version, the compatible brands.
QByteArray ftypBox(const QByteArray& major, const QList<QByteArray>& compatible)
{
    QByteArray box(4, '\0');
    box += "ftyp" + major + QByteArray(4, '\0');
    for (const QByteArray& brand : compatible)
        box += brand;
    // The size counts the whole box, its own four bytes included, so it can be filled in only once
    // the brands are appended. With four-letter brands it is 16 plus 4 for each compatible one: 20
    // for a single brand.
    putBigEndian(box, 0, std::uint32_t(box.size()), 4);
    return box;
}

TEST(PictureFormats, BrandsOfTheFtypBoxNameTheFormat)
{
    const PictureFormat& heif = formatNamed(u"HEIF");
    const PictureFormat& avif = formatNamed(u"AVIF");
    const QByteArray phone = ftypBox("heic", { "mif1", "MiHE", "miaf", "MiHB", "heic" });
    const QByteArray avifFile = ftypBox("avif", { "mif1", "miaf", "MA1B" });
    const QByteArray video = ftypBox("isom", { "iso2", "avc1", "mp41" });
    const QByteArray compatibleOnly = ftypBox("MiHE", { "msf1" });
    const QByteArray brandAfterTheBox = ftypBox("isom", {}) + "heic";
    // The box's stated size bounds the search. In brand_past_the_box the box is 16 bytes long, so
    // the "heic" from byte 16 on must not count. In cut_in_the_box 18 of 20 bytes are there: the
    // last brand is incomplete and could still match, hence CutShort. The video's box is complete
    // and names no HEIF brand, hence None.
    const struct {
        const char* name;
        const PictureFormat& format;
        QByteArray first;
        SignatureMatch match;
    } cases[] = {
        { "phone_heic", heif, phone, SignatureMatch::Whole },
        { "avif_major", avif, avifFile, SignatureMatch::Whole },
        { "avif_names_mif1_too", heif, avifFile, SignatureMatch::Whole },
        { "compatible_brand", heif, compatibleOnly, SignatureMatch::Whole },
        { "video_is_not_heif", heif, video, SignatureMatch::None },
        { "brand_past_the_box", heif, brandAfterTheBox, SignatureMatch::None },
        { "cut_in_the_box", heif, compatibleOnly.left(18), SignatureMatch::CutShort },
        { "cut_before_the_major_brand", avif, avifFile.left(10), SignatureMatch::CutShort },
        { "not_ftyp", heif, QByteArray("\0\0\0\x18moovheic", 12), SignatureMatch::None },
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchSignature(c.format, bytesOf(c.first)), c.match) << c.name;
    // These bytes match both rows whole, as the cases above show, so the order of the registry is
    // all that decides. Moving HEIF before AVIF would break this.
    EXPECT_EQ(formatForContent(bytesOf(avifFile)), &avif) << "the AVIF row comes first";
    EXPECT_EQ(formatForContent(bytesOf(phone)), &heif);
    EXPECT_EQ(formatForContent(bytesOf(video)), nullptr);
}

TEST(PictureFormats, EachOfSeveralSignaturesCounts)
{
    const PictureFormat& icon = formatNamed(u"ICO");
    EXPECT_EQ(matchSignature(icon, bytesOf(QByteArray("\0\0\1\0", 4))), SignatureMatch::Whole);
    EXPECT_EQ(matchSignature(icon, bytesOf(QByteArray("\0\0\2\0", 4))), SignatureMatch::Whole);
    // Two zero bytes begin both signatures, so neither is ruled out yet; the third byte tells them
    // apart, and a 3 there fits neither.
    EXPECT_EQ(matchSignature(icon, bytesOf(QByteArray("\0\0", 2))), SignatureMatch::CutShort);
    EXPECT_EQ(matchSignature(icon, bytesOf(QByteArray("\0\0\3\0", 4))), SignatureMatch::None);
}

// The loader judges the first bytes before the decoder runs, from files and from memory alike.
TEST(PictureFormats, TheLoaderRefusesFirstBytesThatAreNotTheFormats)
{
    // The extension matters only when the content names no format. Unrecognised bytes are
    // WrongFormat under a known extension, with the row's name as detail, and UnknownExtension
    // under another, with the extension less its dot. Empty input follows the same split:
    // EmptyFile for .gif, UnknownExtension for .txt. A signature cut short counts as Damaged.
    const struct {
        const char* name;
        const char* extension;
        QByteArray bytes;
        RaisedError error;
    } cases[] = {
        { "empty", ".gif", QByteArray(), { ErrorKind::EmptyFile, "" } },
        { "signature_cut", ".png", QByteArray("\x89PN", 3), { ErrorKind::Damaged, "" } },
        { "no_format_known_extension", ".bmp", QByteArray("not a picture"),
            { ErrorKind::WrongFormat, "BMP" } },
        { "no_format_unknown_extension", ".xyz", QByteArray("not a picture"),
            { ErrorKind::UnknownExtension, "xyz" } },
        { "empty_unknown_extension", ".txt", QByteArray(), { ErrorKind::UnknownExtension, "txt" } },
        { "cut_in_a_brand_rule", ".heic",
            QByteArray("\0\0\0\x18"
                       "ftyp",
                8),
            { ErrorKind::Damaged, "" } },
        // The content decides: the GIF reader finds the file cut short, whatever its name.
        { "gif_named_bmp", ".bmp", QByteArray("GIF89a", 6),
            { ErrorKind::Damaged, "No screen descriptor detected" } },
        { "tiff_named_txt", ".txt", QByteArray("II*\0", 4),
            { ErrorKind::Damaged, "Cannot read TIFF header" } },
    };
    for (const auto& c : cases) {
        // The source is made anew for each case over bytes that the table keeps alive during the
        // load.
        ByteSource source(bytesOf(c.bytes));
        EXPECT_EQ(platformErrorOf([&] { loadPicture(c.extension, source); }), c.error) << c.name;
    }
}

} // namespace
