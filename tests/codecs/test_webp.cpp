// SPDX-License-Identifier: GPL-3.0-or-later
// WebP: every kind of file libwebp writes reads as libwebp itself decodes it (lossy, lossless,
// alpha over white, the first frame of an animation); our lossy writer's files read back close to
// the picture; headers that claim more than the file holds are refused before any pixel exists.
#include "exif_blocks.h"
#include "library_files.h"

#include <QTemporaryDir>

namespace {

// Builds WebP bytes in memory or through the project's own writer, stores them in a temporary
// folder that lives for one test, and checks what the project's decoder makes of them. Valid files
// go through opened() and are compared with a second source, such as libwebp's decoding of the
// same bytes or the picture without its EXIF chunk. Broken files go through refusal(), which gives
// the error raised. The claiming helpers patch size fields in otherwise good files, so they rely
// on the chunk layout the builders produce.
class WebpTest : public ::testing::Test {
protected:
    std::unique_ptr<TBitmap> opened(const QByteArray& file, const char* name = "picture.webp")
    {
        const QString path = folder.filePath(name);
        writeBytes(path, file);
        return decodeWithOurs(path);
    }
    std::optional<RaisedError> refusal(const QByteArray& file)
    {
        return openError(folder.filePath("damaged.webp"), file);
    }
    QTemporaryDir folder;
};

struct Kind {
    const char* name;
    WebpKind kind;
};

class WebpKinds : public WebpTest, public ::testing::WithParamInterface<Kind> { };

TEST_P(WebpKinds, ReadAsLibwebpDecodesThem)
{
    // Both sides are odd, so the half-resolution chroma of the lossy kinds, 19 by 11, ends in a
    // column and a row that cover a single line of pixels.
    const QByteArray file = webpFile(alphaPattern(37, 21), GetParam().kind);
    const auto expected = webpDecodedByLibrary(file);
    const auto ours = opened(file);
    ASSERT_TRUE(expected && ours);
    // Zero tolerance holds for the lossy kinds too: the loss happened in encoding, and both
    // decoders read the same bytes.
    EXPECT_TRUE(CompareBitmaps(*ours, *expected, 0, std::string("webp_") + GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Files, WebpKinds,
    ::testing::Values(Kind { "lossy", WebpKind::Lossy }, Kind { "lossless", WebpKind::Lossless },
        Kind { "lossy_alpha", WebpKind::LossyAlpha },
        Kind { "lossless_alpha", WebpKind::LosslessAlpha }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebpTest, AnAnimationOpensAtItsFirstFrame)
{
    const QImage first = alphaPattern(24, 16);
    QImage second = first;
    // One flat opaque colour, so showing or blending in the second frame would change the result.
    second.fill(qRgba(10, 200, 30, 255));
    const QByteArray file = animatedWebp({ first, second });
    // Without this check a builder that wrote a still picture would let the test pass with no
    // animation in it.
    ASSERT_TRUE(file.contains("ANIM"));
    const auto ours = opened(file);
    ASSERT_TRUE(ours);
    const auto expected = patternBitmap(24, 16, [&](int x, int y) {
        const QRgb p = first.pixel(x, y);
        return overWhite(qRed(p), qGreen(p), qBlue(p), qAlpha(p));
    });
    EXPECT_TRUE(CompareBitmaps(*ours, *expected, 0, "webp_first_frame"));
}

class WebpOrientations : public WebpTest, public ::testing::WithParamInterface<int> { };

// Its EXIF chunk's orientation, with the "Exif\0\0" some writers put before the TIFF header or
// without it, is applied once.
TEST_P(WebpOrientations, TheExifChunkTurnsThePicture)
{
    // The sides differ, so orientations 5 to 8 must also swap them to 7 by 13; lossless noise
    // makes a misplaced pixel show at zero tolerance.
    const QByteArray plain = webpFile(opaque(*noiseBitmap(13, 7)), WebpKind::Lossless);
    const auto stored = opened(plain, "plain.webp");
    ASSERT_TRUE(stored);
    for (const bool prefix : { true, false }) {
        SCOPED_TRACE(prefix ? "Exif prefix" : "bare TIFF header");
        // Even orientations are written big-endian and odd ones little-endian: 6 starts its TIFF
        // header with "MM", 3 with "II".
        QByteArray exif = exifWithOrientation(GetParam(), GetParam() % 2 == 0);
        // Drops the six bytes of "Exif\0\0". Offsets inside the block count from the TIFF header,
        // so they stay right.
        if (!prefix)
            exif = exif.mid(6);
        const auto turned = opened(webpWithExif(plain, exif), "turned.webp");
        ASSERT_TRUE(turned);
        EXPECT_TRUE(CompareBitmaps(*turned, *shownAsExifSays(*stored, GetParam()), 0,
            "webp_orientation_" + std::to_string(GetParam())));
    }
}

// The end of Range is exclusive, giving 1 to 8, the values shownAsExifSays has table entries for.
INSTANTIATE_TEST_SUITE_P(Exif, WebpOrientations, ::testing::Range(1, 9),
    [](const auto& info) { return "orientation_" + std::to_string(info.param); });

TEST_F(WebpTest, ADamagedExifChunkOpensThePictureAsStored)
{
    const QByteArray plain = webpFile(opaque(*noiseBitmap(13, 7)), WebpKind::Lossless);
    const auto stored = opened(plain, "plain.webp");
    // Twenty bytes hold the prefix (6), the TIFF header (8), the entry count (2) and four bytes of
    // the first 12-byte entry. The directory still promises two entries, but the orientation, due
    // at byte 28, is gone.
    const auto damaged = opened(webpWithExif(plain, exifWithOrientation(6).left(20)));
    ASSERT_TRUE(stored && damaged);
    EXPECT_TRUE(CompareBitmaps(*damaged, *stored, 0, "webp_damaged_exif"));
}

TEST_F(WebpTest, OurFilesAreLossyAtTheQualityAskedAndReadBack)
{
    const auto picture = gradientBitmap(64, 48);
    const QString high = folder.filePath("high.webp"), low = folder.filePath("low.webp");
    saveWithOurs(*as24bit(*picture), high, 92);
    saveWithOurs(*picture, low, 30);
    const QByteArray bytes = readBytes(high);
    // Bytes 8 to 11 are the form type and 12 to 15 the first chunk's name. The trailing space
    // matters: "VP8L" would be lossless and "VP8X" the extended layout.
    EXPECT_TRUE(bytes.startsWith("RIFF") && bytes.mid(8, 8) == "WEBPVP8 ") << "simple lossy";
    EXPECT_LT(readBytes(low).size(), bytes.size());
    const auto ours = decodeWithOurs(high);
    const auto library = webpDecodedByLibrary(bytes);
    ASSERT_TRUE(ours && library);
    EXPECT_TRUE(CompareBitmaps(*ours, *library, 0, "webp_ours_by_libwebp"));
    // Ten levels a channel allow for the encoder's loss, while the comparison of the two decoders
    // above allows none.
    EXPECT_TRUE(CompareBitmaps(*ours, *picture, 10, "webp_ours_near_picture"));
}

TEST_F(WebpTest, PicturesWiderThanTheFormatAreRefusedForIt)
{
    TWebPImage webp;
    // WebP stores sides of at most 16383, so this is one too many; a height of 1 leaves the width
    // as the sole reason to refuse.
    const auto wide = patternBitmap(16384, 1, [](int, int) { return 0u; });
    webp.Assign(*wide);
    EXPECT_EQ(platformErrorOf([&] { webp.SaveToFile(folder.filePath("wide.webp")); }),
        (RaisedError { ErrorKind::TooLargeForFormat, "WebP" }));
    EXPECT_FALSE(QFile::exists(folder.filePath("wide.webp")));
}

// The lossy bitstream's frame header: its size follows the start code 9D 01 2A.
QByteArray lossyClaiming(QByteArray file, int width, int height)
{
    // The file must hold a lossy frame: a failed search gives -1, and the sizes would then
    // overwrite the RIFF header. Each size has 14 bits, with two scaling bits above them that stay
    // zero for sides below 16384; 16000 is stored as 80 3E.
    const qsizetype code = file.indexOf("\x9D\x01\x2A");
    putLittleEndian(file, code + 3, std::uint32_t(width), 2);
    putLittleEndian(file, code + 5, std::uint32_t(height), 2);
    return file;
}

// An animation's canvas, 24 bits a side less one, in the VP8X chunk.
QByteArray canvasClaiming(QByteArray file, int width, int height)
{
    // The chunk's name and length take 8 bytes and its flags 4, so the width starts at 12 and the
    // height at 15. A width of 70000 is stored as 69999, bytes 6F 11 01.
    const qsizetype vp8x = file.indexOf("VP8X");
    putLittleEndian(file, vp8x + 12, std::uint32_t(width - 1), 3);
    putLittleEndian(file, vp8x + 15, std::uint32_t(height - 1), 3);
    return file;
}

TEST_F(WebpTest, ClaimsBeyondTheFileOrTheSizeRuleAreRefused)
{
    const QByteArray lossy = webpFile(alphaPattern(20, 20), WebpKind::Lossy);
    const QByteArray animation
        = animatedWebp({ alphaPattern(20, 20), alphaPattern(20, 20).mirrored() });
    QByteArray longRiff = lossy;
    // The RIFF length leaves out the first 8 bytes, so this claims 108 bytes more than there are.
    putLittleEndian(longRiff, 4, std::uint32_t(lossy.size() + 100), 4);
    // The two canvas cases tell two limits apart: 70000 × 100 is only 7 million pixels but has too
    // long a side, while 65535 × 65535 is refused for its product, about 4.29 billion.
    const struct {
        const char* name;
        QByteArray file;
        RaisedError error;
    } cases[] = {
        { "lossy_16000_square_in_a_small_file", lossyClaiming(lossy, 16000, 16000),
            { ErrorKind::Damaged, "" } },
        { "riff_longer_than_the_file", longRiff, { ErrorKind::Damaged, "" } },
        { "canvas_70000_wide", canvasClaiming(animation, 70000, 100),
            { ErrorKind::TooLarge, "70000 × 100" } },
        { "canvas_65535_square", canvasClaiming(animation, 65535, 65535),
            { ErrorKind::TooManyPixels, "65535 × 65535" } },
        { "cut_in_the_bitstream", lossy.left(lossy.size() - 10), { ErrorKind::Damaged, "" } },
        { "header_only", lossy.left(12), { ErrorKind::Damaged, "" } },
    };
    // An empty optional equals no RaisedError, so a case that reports no error fails as well.
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.file), c.error) << c.name;
}

} // namespace
