// SPDX-License-Identifier: GPL-3.0-or-later
// TPicture: the first bytes choose the decoder, whatever the name; the extension (any case, any
// locale) only when they match no format, and then its format's signatures judge them; errors
// say what kind of failure it was, a failed load keeps the previous picture, transparency
// becomes white.
#include "child_process.h"
#include "library_files.h"
#include "memory_cgroup.h"
#include "platform_memory.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class PictureLoad : public ::testing::Test {
protected:
    QString saved(const QString& name, int width = 5, int height = 3)
    {
        const QString path = folder.filePath(name);
        saveWithOurs(*as24bit(*paletteBitmap(width, height, 6)), path);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(PictureLoad, ExtensionPicksTheDecoderInAnyCase)
{
    for (const char* name : { "a.PNG", "b.Jpeg", "c.JPG", "d.jpeg", "e.GIF", "f.BmP", "g.gif" }) {
        // written under the lower-case name, so the encoder choice does not hide a reader fault
        const QString lower = folder.filePath(QString(name).toLower());
        saveWithOurs(*as24bit(*paletteBitmap(5, 3, 6)), lower);
        const QString path = folder.filePath(QStringLiteral("copy-") + name);
        ASSERT_TRUE(QFile::copy(lower, path));
        TPicture picture;
        ASSERT_FALSE(platformErrorOf([&] { picture.LoadFromFile(path); })) << name;
        EXPECT_EQ(picture.Width(), 5) << name;
        EXPECT_EQ(picture.Height(), 3) << name;
        EXPECT_EQ(picture.Graphic().PixelFormat(), pf32bit);
    }
}

TEST_F(PictureLoad, UnknownExtensionsOfFilesOfNoFormatAreNamedInTheError)
{
    const struct {
        const char* name;
        const char* extension; // as the error names it, without the dot
    } cases[] = {
        { "picture.txt", "txt" },
        { "picture.TGA", "tga" },
        { "picture", "" },
        { "v1.5/picture", "" },
    };
    for (const auto& c : cases) {
        const QString path = folder.filePath(c.name);
        QDir().mkpath(QFileInfo(path).path());
        writeBytes(path, "not a picture, whatever its name says");
        EXPECT_EQ(openError(path), (RaisedError { ErrorKind::UnknownExtension, c.extension }))
            << c.name;
    }
}

// One small file of every format: ours where we write it, libheif's for HEIC and AVIF, Qt's
// for icons.
QByteArray fileOfFormat(const QString& extension, QTemporaryDir& folder)
{
    const auto picture = paletteBitmap(7, 5, 6);
    if (extension == ".heic" || extension == ".avif")
        return heifFile(opaque(*picture),
            extension == ".heic" ? heif_compression_HEVC : heif_compression_AV1, false);
    const QString path = folder.filePath(QStringLiteral("true") + extension);
    if (extension == ".ico")
        EXPECT_TRUE(picture->view().save(path, "ICO"));
    else
        saveWithOurs(*as24bit(*picture), path);
    return readBytes(path);
}

// A PNG a web site served as .jpg, a HEIC renamed .png...: each opens as what it is.
TEST_F(PictureLoad, TheContentPicksTheDecoderWhateverTheName)
{
    const QString extensions[]
        = { ".png", ".jpg", ".gif", ".bmp", ".webp", ".tif", ".heic", ".avif", ".ico" };
    for (const QString& real : extensions) {
        const QByteArray file = fileOfFormat(real, folder);
        const QString truePath = folder.filePath(QStringLiteral("as-named") + real);
        writeBytes(truePath, file);
        const auto expected = decodeWithOurs(truePath);
        ASSERT_TRUE(expected) << real.toStdString();
        for (const char* named : { ".jpg", ".png", ".gif", ".heic", ".tiff", ".txt", "" }) {
            if (real == named)
                continue;
            const QString lying = folder.filePath(QStringLiteral("lying") + named);
            writeBytes(lying, file);
            const auto ours = decodeWithOurs(lying);
            ASSERT_TRUE(ours) << real.toStdString() << " named " << named;
            EXPECT_TRUE(CompareBitmaps(
                *ours, *expected, 0, "lying_" + real.mid(1).toStdString() + "_as" + named));
        }
    }
}

TEST_F(PictureLoad, FilesThatCannotBeReadSayWhy)
{
    EXPECT_EQ(openError(folder.filePath("missing.png")),
        (RaisedError { ErrorKind::FileMissing, std::strerror(ENOENT) }));
    ASSERT_TRUE(QDir().mkdir(folder.filePath("folder.png")));
    EXPECT_EQ(openError(folder.filePath("folder.png")),
        (RaisedError { ErrorKind::IsFolder, std::strerror(EISDIR) }));
    for (const char* empty : { "empty.png", "empty.jpg", "empty.gif", "empty.bmp", "empty.ico" }) {
        writeBytes(folder.filePath(empty), {});
        EXPECT_EQ(openError(folder.filePath(empty)), (RaisedError { ErrorKind::EmptyFile, "" }))
            << empty;
    }
    const QByteArray pipe = QFile::encodeName(folder.filePath("pipe.png"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    EXPECT_EQ(
        openError(folder.filePath("pipe.png")), (RaisedError { ErrorKind::NotRegularFile, "" }));
    // A device that never ends, reached through a link: refused before a byte is read.
    ASSERT_TRUE(QFile::link("/dev/zero", folder.filePath("zero.png")));
    EXPECT_EQ(
        openError(folder.filePath("zero.png")), (RaisedError { ErrorKind::NotRegularFile, "" }));
    writeBytes(folder.filePath("text.ico"), "no icon");
    EXPECT_EQ(
        openError(folder.filePath("text.ico")), (RaisedError { ErrorKind::WrongFormat, "ICO" }));
}

// Only the first bytes say whether a file is a picture, and nothing past the picture is read: a
// file larger than the machine's memory (sparse, so it costs no disk) is judged by its
// signature, and a picture with such a tail opens.
TEST_F(PictureLoad, AFileLargerThanMemoryIsReadOnlyAsFarAsItsPicture)
{
    const std::uint64_t memory = physicalMemoryBytes();
    if (memory == UINT64_MAX)
        GTEST_SKIP() << "the system does not say how much memory it has";
    const off_t beyondMemory = off_t(memory + (std::uint64_t(1) << 30));
    const auto growTo = [&](const QString& path) {
        return ::truncate(QFile::encodeName(path).constData(), beyondMemory) == 0;
    };
    const struct {
        const char* name;
        const char* format;
    } zeros[] = {
        { "zeros.png", "PNG" },
        { "zeros.jpg", "JPEG" },
        { "zeros.gif", "GIF" },
        { "zeros.bmp", "BMP" },
        { "zeros.ico", "ICO" },
        { "zeros.webp", "WebP" },
        { "zeros.tiff", "TIFF" },
        { "zeros.heic", "HEIF" },
        { "zeros.avif", "AVIF" },
    };
    for (const auto& z : zeros) {
        const QString path = folder.filePath(z.name);
        writeBytes(path, {});
        if (!growTo(path))
            GTEST_SKIP() << "cannot make a sparse file here: " << std::strerror(errno);
        EXPECT_EQ(openError(path), (RaisedError { ErrorKind::WrongFormat, z.format })) << z.name;
        QFile::remove(path);
    }
    for (const char* name :
        { "tail.png", "tail.jpg", "tail.gif", "tail.bmp", "tail.webp", "tail.tif" }) {
        const QString path = saved(name, 7, 4);
        ASSERT_TRUE(growTo(path)) << std::strerror(errno);
        TPicture picture;
        EXPECT_FALSE(platformErrorOf([&] { picture.LoadFromFile(path); })) << name;
        EXPECT_EQ(picture.Width(), 7) << name;
        QFile::remove(path);
    }
}

// Where the program runs in a cgroup with less memory than the machine, a picture whose pixels
// would not fit there is refused before they are allocated; outside it opens.
TEST_F(PictureLoad, APictureLargerThanTheCgroupsMemoryIsRefused)
{
    constexpr std::uint64_t limit = std::uint64_t(128) << 20;
    const QString path = folder.filePath("large.png");
    saveWithOurs(*gradientBitmap(6000, 6000), path); // 144 MB of pixels
    if (physicalMemoryBytes() < std::uint64_t(1) << 30)
        GTEST_SKIP() << "the machine has too little memory to open the picture outside";
    MemoryCgroup limited;
    if (!limited.made())
        GTEST_SKIP() << limited.whyNot();
    ASSERT_TRUE(limited.setLimit("memory.max", limit));
    const int outcome = runChild([&] {
        if (!limited.enter())
            return 2;
        const std::optional<RaisedError> error = openError(path);
        return error == RaisedError { ErrorKind::ExceedsMemory, "6000 × 6000" } ? 0 : 1;
    });
    EXPECT_NE(outcome, 2) << "could not enter the cgroup";
    EXPECT_EQ(outcome, 0) << "not refused for the cgroup's memory (cgroup " << limited.version()
                          << ")";
    EXPECT_EQ(openError(path), std::nullopt);
}

// Each format with a long stretch the reader passes over (more than its read buffer holds): the
// same pixels come out as without it.
struct Padded {
    const char* extension;
    QByteArray (*pad)(const QByteArray& file, qsizetype bytes);
};

QByteArray pngWithTextChunk(const QByteArray& png, qsizetype bytes)
{
    QByteArray chunk;
    chunk.resize(8);
    putBigEndian(chunk, 0, std::uint32_t(bytes), 4);
    putBigEndian(chunk, 4, 0x74455874, 4); // tEXt
    chunk += "Comment" + QByteArray(1, '\0') + QByteArray(bytes - 8, 'c');
    const QByteArray crc(4, '\0');
    chunk += crc;
    putBigEndian(chunk, chunk.size() - 4, crc32(chunk.mid(4, chunk.size() - 8)), 4);
    return png.left(33) + chunk + png.mid(33); // after the signature and IHDR
}

QByteArray jpegWithAppSegments(const QByteArray& jpeg, qsizetype bytes)
{
    QByteArray segments;
    for (qsizetype left = bytes; left > 0; left -= 65533) {
        const qsizetype n = std::min<qsizetype>(left, 65533);
        QByteArray segment("\xFF\xEF\0\0", 4);
        putBigEndian(segment, 2, std::uint32_t(n + 2), 2);
        segments += segment + QByteArray(n, 'a');
    }
    return jpeg.left(2) + segments + jpeg.mid(2); // after the start-of-image marker
}

QByteArray gifWithComment(const QByteArray& gif, qsizetype bytes)
{
    QByteArray comment("\x21\xFE", 2);
    for (qsizetype left = bytes; left > 0; left -= 255) {
        const qsizetype n = std::min<qsizetype>(left, 255);
        comment += char(n) + QByteArray(n, 'g');
    }
    comment += '\0';
    const qsizetype tableEnd = 13 + 3 * (2 << (quint8(gif[10]) & 7));
    return gif.left(tableEnd) + comment + gif.mid(tableEnd);
}

QByteArray bmpWithGapBeforeRows(const QByteArray& bmp, qsizetype bytes)
{
    QByteArray padded = bmp.left(54) + QByteArray(bytes, 'b') + bmp.mid(54);
    putLittleEndian(padded, 2, std::uint32_t(padded.size()), 4);
    putLittleEndian(padded, 10, std::uint32_t(54 + bytes), 4);
    return padded;
}

TEST_F(PictureLoad, LongStretchesTheReaderPassesOverChangeNothing)
{
    const Padded cases[] = {
        { ".png", pngWithTextChunk },
        { ".jpg", jpegWithAppSegments },
        { ".gif", gifWithComment },
        { ".bmp", bmpWithGapBeforeRows },
    };
    for (const Padded& c : cases) {
        const QString plain = saved(QStringLiteral("plain") + c.extension, 40, 30);
        const auto expected = decodeWithOurs(plain);
        const QString padded = folder.filePath(QStringLiteral("padded") + c.extension);
        writeBytes(padded, c.pad(readBytes(plain), 200000));
        const auto actual = decodeWithOurs(padded);
        ASSERT_TRUE(expected && actual) << c.extension;
        EXPECT_TRUE(CompareBitmaps(*actual, *expected, 0, std::string("padded") + c.extension));
    }
}

TEST_F(PictureLoad, AFailedLoadKeepsThePreviousPicture)
{
    TPicture picture;
    picture.LoadFromFile(saved("good.gif", 7, 4));
    const auto before = decodeWithOurs(folder.filePath("good.gif"));
    writeBytes(folder.filePath("bad.gif"), "GIF89a nonsense");
    EXPECT_TRUE(platformErrorOf([&] { picture.LoadFromFile(folder.filePath("bad.gif")); }));
    EXPECT_TRUE(platformErrorOf([&] { picture.LoadFromFile(folder.filePath("bad.xyz")); }));
    EXPECT_TRUE(CompareBitmaps(picture.Graphic(), *before, 0, "kept"));
}

TEST_F(PictureLoad, TransparencyIsComposedOverWhite)
{
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 0));
    image.setPixel(1, 0, qRgba(255, 0, 0, 255));
    image.setPixel(2, 0, qRgba(0, 0, 255, 128));
    image.setPixel(3, 0, qRgba(40, 80, 120, 51));
    const QString path = folder.filePath("alpha.png");
    ASSERT_TRUE(image.save(path));
    TPicture picture;
    picture.LoadFromFile(path);
    const TBitmap& g = picture.Graphic();
    // over white: c * a / 255 + 255 * (255 - a) / 255, rounded
    EXPECT_EQ(RgbAt(g, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(RgbAt(g, 1, 0), 0xFF0000u);
    EXPECT_EQ(RgbAt(g, 2, 0), 0x7F7FFFu);
    EXPECT_EQ(RgbAt(g, 3, 0), 0xD4DCE4u);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(g.ScanLine(0)[4 * x + 3], 255) << "alpha of the composed pixel " << x;
}

// A Turkish locale lowers "I" to a dotless "ı"; the extension must still read ".gif".
class PictureTurkishLocale : public PictureLoad {
protected:
    void SetUp() override
    {
        const QString locales = folder.filePath("locales");
        QDir().mkpath(locales);
        QProcess localedef;
        localedef.start("/usr/bin/localedef",
            { "-i", "tr_TR", "-f", "ISO-8859-9", locales + "/tr_TR.ISO-8859-9" });
        localedef.waitForFinished(60000);
        qputenv("LOCPATH", QFile::encodeName(locales));
        previous = std::setlocale(LC_ALL, nullptr);
        systemLocaleMade = std::setlocale(LC_ALL, "tr_TR.ISO-8859-9") != nullptr;
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, previous.c_str());
        qunsetenv("LOCPATH");
        QLocale::setDefault(QLocale(QLocale::C));
    }
    std::string previous;
    bool systemLocaleMade = false; // needs the locales package's sources for localedef
};

TEST_F(PictureTurkishLocale, UpperCaseExtensionsStillOpen)
{
    if (systemLocaleMade) {
        ASSERT_NE(std::tolower('I'), 'i') << "the C library's locale does not show the trap";
    }
    for (const char* name : { "a.GIF", "b.JPG", "c.Jpeg", "d.PNG", "e.BMP" }) {
        const QString lower = saved(QString(name).toLower());
        const QString path = folder.filePath(QStringLiteral("tr-") + name);
        ASSERT_TRUE(QFile::copy(lower, path));
        EXPECT_EQ(openError(path), std::nullopt) << name;
    }
    EXPECT_EQ(encoderForPath(QStringLiteral("X.GIF")), TPictureEncoder::Gif);
    EXPECT_EQ(encoderForPath(QStringLiteral("X.JPEG")), TPictureEncoder::Jpeg);
    EXPECT_EQ(pictureExtension(QStringLiteral("X.GIF")), QStringLiteral(".gif"));
    if (!systemLocaleMade)
        GTEST_SKIP() << "no Turkish C locale could be made (localedef needs the locales "
                        "package): checked under QLocale only";
}

} // namespace
