// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged files of every format: cut short, headers claiming absurd sizes, bytes flipped at
// random. Each must end in a PlatformError of a kind the user is told (or, for harmless damage,
// a picture), never a crash, an overrun (the sanitizer build checks) or a huge allocation.
#include "codec_support.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdlib>
#include <random>

#include <jpeglib.h>

namespace {

// Rewrites the IHDR size of a PNG and mends the chunk's CRC, so the claim itself is judged.
QByteArray pngClaiming(QByteArray png, std::uint32_t width, std::uint32_t height)
{
    putBigEndian(png, 16, width, 4);
    putBigEndian(png, 20, height, 4);
    putBigEndian(png, 29, crc32(png.mid(12, 17)), 4);
    return png;
}

// Baseline (SOF0) or progressive (SOF2).
QByteArray jpegClaiming(QByteArray jpeg, std::uint32_t width, std::uint32_t height)
{
    qsizetype sof = jpeg.indexOf("\xFF\xC0");
    if (sof < 0)
        sof = jpeg.indexOf("\xFF\xC2");
    putBigEndian(jpeg, sof + 5, height, 2);
    putBigEndian(jpeg, sof + 7, width, 2);
    return jpeg;
}

// A progressive JPEG of a noise picture, written by Qt's writer (ours writes baseline only).
QByteArray progressiveJpeg(int width, int height)
{
    QImage noise = noiseBitmap(width, height)->view().copy();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(noise)) << writer.errorString().toStdString();
    EXPECT_TRUE(bytes.contains("\xFF\xC2")) << "not progressive";
    return bytes;
}

// An arithmetic-coded JPEG of the picture (neither our writer nor Qt's codes that way), at quality
// 90, sequential or progressive, with a restart marker every `restart` MCU rows or none.
QByteArray arithmeticJpeg(const TBitmap& picture, bool progressive, int restart = 0)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = JDIMENSION(picture.Width());
    info.image_height = JDIMENSION(picture.Height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.arith_code = TRUE;
    info.restart_in_rows = restart;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.ScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray file(reinterpret_cast<const char*>(bytes), qsizetype(size));
    std::free(bytes);
    return file;
}

// The file cut inside the coded data of its scan-th scan (counted from 0; -1 for the last) and
// closed with an end-of-image marker, as a copy that stopped early leaves it.
QByteArray endedEarly(const QByteArray& jpeg, int scan)
{
    QList<qsizetype> starts;
    for (qsizetype at = jpeg.indexOf("\xFF\xDA"); at >= 0; at = jpeg.indexOf("\xFF\xDA", at + 2))
        starts.append(at);
    EXPECT_FALSE(starts.isEmpty());
    const qsizetype sos = starts.value(scan < 0 ? starts.size() - 1 : scan, -1);
    EXPECT_GE(sos, 0) << "no scan " << scan;
    const qsizetype data = sos + 2 + (quint8(jpeg[sos + 2]) << 8 | quint8(jpeg[sos + 3]));
    qsizetype end = data;
    while (end + 1 < jpeg.size()
        && !(quint8(jpeg[end]) == 0xFF && quint8(jpeg[end + 1]) != 0
            && (quint8(jpeg[end + 1]) & 0xF8) != 0xD0))
        ++end;
    EXPECT_GT(end - data, 16) << "scan " << scan << " holds too little to cut";
    return jpeg.left((data + end) / 2) + QByteArray("\xFF\xD9", 2);
}

QByteArray gifScreenClaiming(QByteArray gif, std::uint32_t width, std::uint32_t height)
{
    putLittleEndian(gif, 6, width, 2);
    putLittleEndian(gif, 8, height, 2);
    return gif;
}

// The first image descriptor of our own GIFs follows the global colour table directly.
QByteArray gifFrameAt(QByteArray gif, std::uint32_t left, std::uint32_t top)
{
    const qsizetype descriptor = 13 + 3 * (2 << (quint8(gif[10]) & 7));
    putLittleEndian(gif, descriptor + 1, left, 2);
    putLittleEndian(gif, descriptor + 3, top, 2);
    return gif;
}

class CodecMalformed : public ::testing::Test {
public:
    // A valid file of the format written by our encoder.
    QByteArray validFile(const char* extension, int width = 23, int height = 17)
    {
        const QString path = folder.filePath(QStringLiteral("valid") + extension);
        const auto source = QString(extension) == ".gif" ? paletteBitmap(width, height, 100)
                                                         : noiseBitmap(width, height);
        saveWithOurs(*source, path);
        return readBytes(path);
    }

protected:
    std::optional<RaisedError> loadError(const QByteArray& bytes, const char* extension)
    {
        return openError(folder.filePath(QStringLiteral("damaged") + extension), bytes);
    }
    QTemporaryDir folder;
};

struct Format {
    const char* extension;
    int optionalTail; // bytes after the last pixel that a reader may do without
    const char* truncated; // the detail of the damage when the pixel data is cut
};

// libjpeg words the early end itself; the other readers notice it in their own code.
const Format formats[] = {
    { ".png", 12, "" },
    { ".jpg", 2, "Premature end of input file" },
    { ".gif", 2, "" },
    { ".bmp", 3, "" },
};

TEST_F(CodecMalformed, CutShortAtAnyLengthIsRefused)
{
    for (const Format& format : formats) {
        const QByteArray whole = validFile(format.extension);
        ASSERT_FALSE(loadError(whole, format.extension)) << format.extension;
        for (qsizetype length = 0; length < whole.size() - format.optionalTail; ++length) {
            const auto error = loadError(whole.left(length), format.extension);
            ASSERT_TRUE(error) << format.extension << " cut to " << length << " of "
                               << whole.size();
            EXPECT_EQ(error->kind, length == 0 ? ErrorKind::EmptyFile : ErrorKind::Damaged)
                << format.extension << " cut to " << length;
            if (length > whole.size() - 50) { // cut inside the pixel data
                EXPECT_EQ(*error, (RaisedError { ErrorKind::Damaged, format.truncated }))
                    << format.extension << " cut to " << length;
            }
        }
    }
}

TEST_F(CodecMalformed, RandomlyDamagedBytesNeverCrash)
{
    std::mt19937 random(20261222);
    for (const Format& format : formats) {
        const QByteArray whole = validFile(format.extension, 9, 7);
        int refused = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray damaged = whole;
            const int flips = 1 + int(random() % 4);
            for (int i = 0; i < flips; ++i) {
                // mostly the headers, where a bad value steers the decoder
                const qsizetype span
                    = (round % 2) ? std::min<qsizetype>(damaged.size(), 64) : damaged.size();
                damaged[qsizetype(random() % std::uint32_t(span))] = char(random());
            }
            const auto error = loadError(damaged, format.extension);
            if (error) {
                ++refused;
                EXPECT_NE(error->kind, ErrorKind::Unexpected) << format.extension;
            }
        }
        EXPECT_GT(refused, 0) << format.extension << ": no damage noticed at all";
    }
}

struct Claim {
    const char* name;
    const char* extension;
    std::function<QByteArray(const QByteArray&)> damage;
    ErrorKind kind;
    const char* detail; // a part of the library's words; null: none, our own check refused it
};

const Claim claims[] = {
    { "png_100000_square", ".png",
        [](const QByteArray& f) { return pngClaiming(f, 100000, 100000); }, ErrorKind::TooLarge,
        "100000 × 100000" },
    { "png_wide_strip", ".png", [](const QByteArray& f) { return pngClaiming(f, 600000, 1000); },
        ErrorKind::TooLarge, "600000 × 1000" },
    { "png_zero_width", ".png", [](const QByteArray& f) { return pngClaiming(f, 0, 17); },
        ErrorKind::Damaged, "IHDR" },
    { "png_beyond_png_limit", ".png",
        [](const QByteArray& f) { return pngClaiming(f, 0x80000000u, 1); }, ErrorKind::Damaged,
        "out of range" },
    { "png_big_claim_little_data", ".png",
        [](const QByteArray& f) { return pngClaiming(f, 16000, 16000); }, ErrorKind::Damaged,
        nullptr },
    { "png_65536_wide", ".png", [](const QByteArray& f) { return pngClaiming(f, 65536, 1); },
        ErrorKind::TooLarge, "65536 × 1" },
    { "png_65536_high", ".png", [](const QByteArray& f) { return pngClaiming(f, 1, 65536); },
        ErrorKind::TooLarge, "1 × 65536" },
    { "jpeg_16000_square_in_634_bytes", ".jpg",
        [](const QByteArray&) {
            QTemporaryDir folder;
            const QString path = folder.filePath("small.jpg");
            saveWithOurs(*as24bit(*noiseBitmap(8, 8)), path);
            return jpegClaiming(readBytes(path), 16000, 16000);
        },
        ErrorKind::Damaged, nullptr },
    { "jpeg_progressive_16000_square", ".jpg",
        [](const QByteArray&) { return jpegClaiming(progressiveJpeg(8, 8), 16000, 16000); },
        ErrorKind::Damaged, nullptr },
    { "jpeg_4000_square_in_small_file", ".jpg",
        [](const QByteArray& f) { return jpegClaiming(f, 4000, 4000); }, ErrorKind::Damaged,
        nullptr },
    { "jpeg_65500_square", ".jpg",
        [](const QByteArray& f) { return jpegClaiming(f, 65500, 65500); }, ErrorKind::TooManyPixels,
        "65500 × 65500" },
    { "jpeg_zero_height", ".jpg", [](const QByteArray& f) { return jpegClaiming(f, 23, 0); },
        ErrorKind::Damaged, "" },
    { "gif_65535_square", ".gif",
        [](const QByteArray& f) { return gifScreenClaiming(f, 65535, 65535); },
        ErrorKind::TooManyPixels, "65535 × 65535" },
    { "gif_frame_far_outside", ".gif",
        [](const QByteArray& f) { return gifFrameAt(f, 65000, 65000); }, ErrorKind::TooManyPixels,
        "65023 × 65017" },
    { "text_named_png", ".png", [](const QByteArray&) { return QByteArray(40, 't'); },
        ErrorKind::WrongFormat, "PNG" },
    // The content decides: the JPEG reader finds a damaged JPEG, whatever its name.
    { "damaged_jpeg_named_png", ".png",
        [](const QByteArray&) { return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(40, '\0'); },
        ErrorKind::Damaged, "Premature end of input file" },
};

class CodecImpossibleClaims : public CodecMalformed,
                              public ::testing::WithParamInterface<Claim> { };

TEST_P(CodecImpossibleClaims, AreRefusedBeforeDecoding)
{
    const Claim& claim = GetParam();
    const QByteArray file = claim.damage(validFile(claim.extension));
    const auto error = loadError(file, claim.extension);
    ASSERT_TRUE(error) << "accepted";
    EXPECT_EQ(error->kind, claim.kind) << error->detail;
    if (claim.detail)
        EXPECT_NE(error->detail.find(claim.detail), std::string::npos) << error->detail;
    else
        EXPECT_EQ(error->detail, "");
}

INSTANTIATE_TEST_SUITE_P(Headers, CodecImpossibleClaims, ::testing::ValuesIn(claims),
    [](const auto& info) { return std::string(info.param.name); });

// Data that stops before the last pixel: the decoder would fill the rest with grey.
struct EndedEarly {
    const char* name;
    std::function<QByteArray(CodecMalformed&)> file;
};

class CodecJpegEndedEarly : public CodecMalformed,
                            public ::testing::WithParamInterface<EndedEarly> { };

TEST_P(CodecJpegEndedEarly, IsRefusedAsTruncated)
{
    const QByteArray file = GetParam().file(*this);
    const auto error = loadError(file, ".jpg");
    ASSERT_TRUE(error) << "opened";
    EXPECT_EQ(*error,
        (RaisedError { ErrorKind::Damaged, "Corrupt JPEG data: premature end of data segment" }));
}

// Arithmetic coding may end a scan's data before its last block: the reader tells a cut scan
// from one whose coder left off its final zero bytes.
const EndedEarly endedEarlyFiles[] = {
    { "baseline", [](CodecMalformed& t) { return endedEarly(t.validFile(".jpg", 256, 256), 0); } },
    { "progressive_first_scan",
        [](CodecMalformed&) { return endedEarly(progressiveJpeg(256, 256), 0); } },
    { "progressive_last_scan",
        [](CodecMalformed&) { return endedEarly(progressiveJpeg(256, 256), -1); } },
    { "arithmetic_sequential",
        [](CodecMalformed&) {
            return endedEarly(arithmeticJpeg(*noiseBitmap(256, 256), false), 0);
        } },
    { "arithmetic_progressive_first_scan",
        [](CodecMalformed&) {
            return endedEarly(arithmeticJpeg(*noiseBitmap(256, 256), true), 0);
        } },
    { "arithmetic_progressive_last_scan",
        [](CodecMalformed&) {
            return endedEarly(arithmeticJpeg(*noiseBitmap(256, 256), true), -1);
        } },
    { "arithmetic_with_a_uniform_lower_half",
        [](CodecMalformed&) {
            const auto picture = patternBitmap(256, 256, [](int x, int y) {
                return y < 128 ? (std::uint32_t(x * 2654435761u ^ y * 40503u) >> 8) : 0u;
            });
            return endedEarly(arithmeticJpeg(*picture, false), 0);
        } },
};

INSTANTIATE_TEST_SUITE_P(Files, CodecJpegEndedEarly, ::testing::ValuesIn(endedEarlyFiles),
    [](const auto& info) { return std::string(info.param.name); });

// Complete arithmetic-coded files open as libjpeg itself (through Qt's reader) decodes them,
// those whose scans end in long runs of zero bytes the coder left off too: a uniform picture's
// progressive refinement scans, a ramp whose every block codes alike, a uniform lower half.
struct CompleteArithmetic {
    const char* name;
    std::function<std::unique_ptr<TBitmap>()> picture;
    bool progressive;
    int restart;
};

const CompleteArithmetic completeArithmetic[] = {
    { "noise_sequential", [] { return noiseBitmap(200, 150); }, false, 0 },
    { "noise_progressive", [] { return noiseBitmap(200, 150); }, true, 0 },
    { "noise_with_restart_markers", [] { return noiseBitmap(200, 150); }, false, 2 },
    { "uniform_sequential",
        [] { return patternBitmap(512, 512, [](int, int) { return 0x808080u; }); }, false, 0 },
    { "uniform_progressive",
        [] { return patternBitmap(512, 512, [](int, int) { return 0x808080u; }); }, true, 0 },
    { "falling_ramp_progressive",
        [] {
            return patternBitmap(
                512, 512, [](int x, int) { return 0x010101u * std::uint32_t(255 - x % 256); });
        },
        true, 0 },
    { "uniform_lower_half_progressive",
        [] {
            return patternBitmap(512, 512, [](int x, int y) {
                return y < 256 ? (std::uint32_t(x * 2654435761u ^ y * 40503u) >> 8) : 0u;
            });
        },
        true, 0 },
};

class CodecCompleteArithmetic : public CodecMalformed,
                                public ::testing::WithParamInterface<CompleteArithmetic> { };

TEST_P(CodecCompleteArithmetic, Opens)
{
    const CompleteArithmetic& c = GetParam();
    const QString path = folder.filePath("complete.jpg");
    writeBytes(path, arithmeticJpeg(*c.picture(), c.progressive, c.restart));
    const auto reference = decodeWithQt(path);
    ASSERT_TRUE(reference) << "Qt's reader refused it";
    const auto ours = decodeWithOurs(path);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(CompareBitmaps(*ours, *reference, 1, c.name));
}

INSTANTIATE_TEST_SUITE_P(Files, CodecCompleteArithmetic, ::testing::ValuesIn(completeArithmetic),
    [](const auto& info) { return std::string(info.param.name); });

// What the fuzzers found, kept in tests/codecs/fixtures/findings: tiny files that rightly declare
// a huge picture (each timed out under the fuzzer's instrumentation) open at their size.
struct Finding {
    const char* file;
    int width;
    int height;
};

const Finding findings[] = {
    { .file = "gif_tiny_file_25600x9316_picture.gif", .width = 25600, .height = 9316 },
    { .file = "bmp_rle_tiny_file_1536x65535_picture.bmp", .width = 1536, .height = 65535 },
};

class CodecFuzzFindings : public ::testing::TestWithParam<Finding> { };

TEST_P(CodecFuzzFindings, EndAsTheyShould)
{
    const QString path = qEnvironmentVariable("VODRA_SOURCE_DIR")
        + "/tests/codecs/fixtures/findings/" + GetParam().file;
    ASSERT_TRUE(QFile::exists(path)) << "run from ctest, which names the source folder";
    TPicture picture;
    const auto error = platformErrorOf([&] { picture.LoadFromFile(path); });
    ASSERT_FALSE(error) << error->detail;
    EXPECT_EQ(picture.Width(), GetParam().width);
    EXPECT_EQ(picture.Height(), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(Files, CodecFuzzFindings, ::testing::ValuesIn(findings),
    [](const auto& info) { return QString(info.param.file).section('.', 0, 0).toStdString(); });

// A frame smaller than the logical screen sits at its offset; the rest is transparent: white.
TEST_F(CodecMalformed, GifFrameOffsetInsideALargerScreen)
{
    const QByteArray gif = gifFrameAt(gifScreenClaiming(validFile(".gif", 4, 3), 7, 5), 2, 1);
    const QString path = folder.filePath("offset.gif");
    writeBytes(path, gif);
    const auto ours = decodeWithOurs(path);
    const auto frame = paletteBitmap(4, 3, 100);
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->Width(), 7);
    ASSERT_EQ(ours->Height(), 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            EXPECT_EQ(RgbAt(*ours, x, y), inside ? RgbAt(*frame, x - 2, y - 1) : 0xFFFFFFu)
                << x << "," << y;
        }
    }
}

} // namespace
