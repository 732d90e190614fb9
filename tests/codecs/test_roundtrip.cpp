// SPDX-License-Identifier: GPL-3.0-or-later
// Our encoders' files, read back by our decoders and by two independent ones (Qt, ImageMagick).
#include "codec_support.h"

#include <QTemporaryDir>

#include <set>

namespace {

// Saves generated pictures through the program's own encoders and judges the files from outside as
// well as by the program's own decoder. Most tests follow one path: a picture is built in memory,
// written to a temporary folder under a name whose extension picks the format, then read back or
// inspected with Qt, ImageMagick or Python. The parameterised suites take their cases from tables,
// so a new case is a new row. Lossless formats are compared at tolerance 0, JPEG within a small
// channel difference, and GIFs of too many colours by error bounds and nearest-colour mapping.
enum class Source { Noise, Palette200, Palette256, Gradient, OnePixel };

// The same arguments have to give the same pixels on every call, because the round-trip test
// builds a 32-bit picture twice and compares the saved one with the other.
std::unique_ptr<TBitmap> makeSource(Source source, int width, int height)
{
    switch (source) {
    case Source::Noise:
        return noiseBitmap(width, height);
    case Source::Palette200:
        return paletteBitmap(width, height, 200);
    case Source::Palette256:
        // Numbers the cells of a 16 by 16 tile from 0 to 255 and gives each number its own colour,
        // so a picture of at least 16 by 16 holds exactly 256 colours. At x = 17, y = 2 the number
        // is 1 + 2 * 16 = 33, giving red 33, green 222 and blue 33 * 7 = 231.
        return patternBitmap(width, height, [](int x, int y) {
            const std::uint32_t i = std::uint32_t(x % 16 + (y % 16) * 16);
            return i << 16 | (255 - i) << 8 | (i * 7) % 256;
        });
    case Source::Gradient:
        return gradientBitmap(width, height);
    case Source::OnePixel:
        // Width and height are ignored here, so a table row that uses this source must itself say
        // 1 by 1.
        return patternBitmap(1, 1, [](int, int) { return 0x123456u; });
    }
    // Reached only by a value outside the enumerators; each case above returns.
    return nullptr;
}

struct RoundTrip {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    // Includes the dot, since it is appended directly to the file's base name, and it alone
    // decides which encoder the save uses.
    const char* extension;
    Source source;
    int width;
    int height;
    int tolerance; // largest channel difference allowed after the round trip
    bool from24bit; // the editor hands over a 24-bit copy; 32-bit sources must work too
};

// The odd widths matter for BMP, whose rows are padded to a multiple of 4 bytes: 13 pixels take 39
// bytes and are padded to 40, 3 pixels take 9 and are padded to 12. The GIF rows use sources of at
// most 256 colours, so no reduction is needed and tolerance 0 can hold. JPEG is lossy and gets
// smooth gradients with room for error.
const RoundTrip roundTrips[] = {
    { .name = "png_noise_odd_width",
        .extension = ".png",
        .source = Source::Noise,
        .width = 13,
        .height = 7,
        .tolerance = 0,
        .from24bit = true },
    { .name = "png_from_32bit",
        .extension = ".png",
        .source = Source::Noise,
        .width = 8,
        .height = 5,
        .tolerance = 0,
        .from24bit = false },
    { .name = "png_one_pixel",
        .extension = ".png",
        .source = Source::OnePixel,
        .width = 1,
        .height = 1,
        .tolerance = 0,
        .from24bit = true },
    { .name = "png_one_row",
        .extension = ".png",
        .source = Source::Noise,
        .width = 3001,
        .height = 1,
        .tolerance = 0,
        .from24bit = false },
    { .name = "png_one_column",
        .extension = ".png",
        .source = Source::Noise,
        .width = 1,
        .height = 2500,
        .tolerance = 0,
        .from24bit = false },
    { .name = "png_17x13",
        .extension = ".png",
        .source = Source::Gradient,
        .width = 17,
        .height = 13,
        .tolerance = 0,
        .from24bit = false },
    // Large enough for the writer's image data to be deflated in several bands and joined.
    { .name = "png_bands_of_noise",
        .extension = ".png",
        .source = Source::Noise,
        .width = 1000,
        .height = 900,
        .tolerance = 0,
        .from24bit = false },
    { .name = "png_bands_of_flat_pattern",
        .extension = ".png",
        .source = Source::Palette256,
        .width = 1500,
        .height = 700,
        .tolerance = 0,
        .from24bit = false },
    { .name = "png_bands_from_24bit",
        .extension = ".png",
        .source = Source::Noise,
        .width = 1001,
        .height = 700,
        .tolerance = 0,
        .from24bit = true },
    { .name = "bmp_noise_odd_width",
        .extension = ".bmp",
        .source = Source::Noise,
        .width = 13,
        .height = 7,
        .tolerance = 0,
        .from24bit = true },
    { .name = "bmp_row_padding_each_width",
        .extension = ".bmp",
        .source = Source::Noise,
        .width = 3,
        .height = 2,
        .tolerance = 0,
        .from24bit = true },
    { .name = "bmp_from_32bit",
        .extension = ".bmp",
        .source = Source::Noise,
        .width = 5,
        .height = 9,
        .tolerance = 0,
        .from24bit = false },
    { .name = "bmp_one_pixel",
        .extension = ".bmp",
        .source = Source::OnePixel,
        .width = 1,
        .height = 1,
        .tolerance = 0,
        .from24bit = true },
    { .name = "gif_200_colours_exact",
        .extension = ".gif",
        .source = Source::Palette200,
        .width = 37,
        .height = 23,
        .tolerance = 0,
        .from24bit = true },
    { .name = "gif_256_colours_exact",
        .extension = ".gif",
        .source = Source::Palette256,
        .width = 32,
        .height = 32,
        .tolerance = 0,
        .from24bit = true },
    { .name = "gif_from_32bit",
        .extension = ".gif",
        .source = Source::Palette200,
        .width = 20,
        .height = 20,
        .tolerance = 0,
        .from24bit = false },
    { .name = "gif_one_pixel",
        .extension = ".gif",
        .source = Source::OnePixel,
        .width = 1,
        .height = 1,
        .tolerance = 0,
        .from24bit = true },
    { .name = "jpeg_gradient",
        .extension = ".jpg",
        .source = Source::Gradient,
        .width = 64,
        .height = 48,
        .tolerance = 6,
        .from24bit = true },
    { .name = "jpeg_from_32bit",
        .extension = ".jpeg",
        .source = Source::Gradient,
        .width = 64,
        .height = 48,
        .tolerance = 6,
        .from24bit = false },
    // Small and steep: 16 levels a pixel.
    { .name = "jpeg_17x13",
        .extension = ".jpg",
        .source = Source::Gradient,
        .width = 17,
        .height = 13,
        .tolerance = 12,
        .from24bit = false },
    { .name = "jpeg_one_row",
        .extension = ".jpg",
        .source = Source::Gradient,
        .width = 257,
        .height = 1,
        .tolerance = 12,
        .from24bit = false },
    { .name = "gif_257x3_exact",
        .extension = ".gif",
        .source = Source::Palette200,
        .width = 257,
        .height = 3,
        .tolerance = 0,
        .from24bit = false },
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {
protected:
    // GoogleTest builds a new fixture for each case, so every case has a folder of its own and the
    // fixed base name cannot collide. The folder goes with its files when the fixture is
    // destroyed.
    QTemporaryDir folder;
};

TEST_P(CodecRoundTrip, EveryDecoderSeesTheSourcePixels)
{
    const RoundTrip& c = GetParam();
    const auto source = makeSource(c.source, c.width, c.height);
    // The 24-bit copy is only what the encoder receives; all comparisons below use the 32-bit
    // source, so a loss in the conversion would show up as well.
    const auto given = c.from24bit ? as24bit(*source) : makeSource(c.source, c.width, c.height);
    const QString path = folder.filePath(QStringLiteral("out") + c.extension);
    saveWithOurs(*given, path);

    const auto ours = decodeWithOurs(path);
    // A failed decode has to end the test here, because the next line dereferences the result. The
    // pixel comparisons are EXPECTs, so a mismatch in one decoder still lets the others report.
    ASSERT_TRUE(ours);
    EXPECT_TRUE(CompareBitmaps(*ours, *source, c.tolerance, std::string(c.name) + "-ours"));
    // Agreement with the program's own decoder is not enough: an encoder and decoder sharing one
    // mistake, such as swapped channels, would still match each other.
    const auto qt = decodeWithQt(path);
    ASSERT_TRUE(qt) << "Qt cannot read " << path.toStdString();
    EXPECT_TRUE(CompareBitmaps(*qt, *source, c.tolerance, std::string(c.name) + "-qt"));
    const auto magick = decodeWithImageMagick(path);
    ASSERT_TRUE(magick) << "ImageMagick cannot read " << path.toStdString();
    EXPECT_TRUE(CompareBitmaps(*magick, *source, c.tolerance, std::string(c.name) + "-magick"));
}

INSTANTIATE_TEST_SUITE_P(Formats, CodecRoundTrip, ::testing::ValuesIn(roundTrips),
    [](const auto& info) { return std::string(info.param.name); });

// The image data of a saved PNG is one complete zlib stream (Python's zlib checks its Adler-32
// and its end), holding one filter byte of 0..4 and the R, G, B bytes per row.
struct StreamCase {
    const char* name;
    Source source;
    int width;
    int height;
};

// Has no folder member; the test body makes its own.
class CodecPngStream : public ::testing::TestWithParam<StreamCase> { };

TEST_P(CodecPngStream, IsOneCompleteZlibStreamOfFilteredRows)
{
    QTemporaryDir folder;
    const StreamCase& c = GetParam();
    const QString path = folder.filePath(QStringLiteral("stream.png"));
    saveWithOurs(*makeSource(c.source, c.width, c.height), path);
    // Skips the 8-byte signature and walks the chunks, each taking 12 bytes besides its data
    // (length, type and CRC), and joins the IDAT data in file order. Width and height come from
    // bytes 16 to 23 in the header chunk. A decompressor object is used because it tells whether
    // the stream reached its end and whether bytes follow it. For 64 by 64 pixels the result must
    // be 64 * (3 * 64 + 1) = 12352 bytes.
    const char* check = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
w, h = struct.unpack('>II', data[16:24])
at, idat = 8, b''
while at < len(data):
    n, = struct.unpack('>I', data[at:at + 4])
    if data[at + 4:at + 8] == b'IDAT':
        idat += data[at + 8:at + 8 + n]
    at += 12 + n
z = zlib.decompressobj()
rows = z.decompress(idat)
assert z.eof and not z.unused_data, 'stream not complete'
assert len(rows) == h * (3 * w + 1), 'wrong length'
assert all(rows[y * (3 * w + 1)] <= 4 for y in range(h)), 'bad filter type'
print('ok')
)";
    // The script prints its word only after the last assertion, so a failed assertion leaves the
    // output without it.
    EXPECT_EQ(runTool(python, { "-c", check, path }).trimmed().toStdString(), "ok");
}

// Sizes range from a single pixel to pictures of several megabytes of row data: 1000 by 900 gives
// 900 * 3001 = 2700900 bytes before compression. Noise hardly shrinks while the flat pattern
// shrinks greatly, so the joined pieces differ widely in length.
INSTANTIATE_TEST_SUITE_P(Pictures, CodecPngStream,
    ::testing::Values(StreamCase { "one_pixel", Source::OnePixel, 1, 1 },
        StreamCase { "one_band", Source::Noise, 64, 64 },
        StreamCase { "bands_of_noise", Source::Noise, 1000, 900 },
        StreamCase { "bands_of_flat_pattern", Source::Palette256, 1500, 700 },
        StreamCase { "bands_of_gradient", Source::Gradient, 2000, 1000 }),
    [](const auto& info) { return std::string(info.param.name); });

// What ImageMagick says about a file: "%m %z %[channels] %k %Q" and so on.
QString identify(const QString& path, const QString& format)
{
    // The suffix [0] asks ImageMagick for the first image only, so that the format is printed once
    // even if a file holds several. Trimming removes line ends before the exact comparisons.
    return QString::fromUtf8(
        runTool(QStringLiteral("/usr/bin/identify"), { "-format", format, path + "[0]" }))
        .trimmed();
}

TEST(CodecFileFormat, EachEncoderWritesItsStandardFormatWithoutAlpha)
{
    QTemporaryDir folder;
    const auto source = noiseBitmap(9, 4);
    // alpha bytes of the source carry junk: no file may keep them
    for (int y = 0; y < source->Height(); ++y)
        for (int x = 0; x < source->Width(); ++x)
            source->ScanLine(y)[4 * x + 3] = std::uint8_t(x * 30);
    struct Expected {
        const char* file;
        const char* description;
    };
    // An alpha channel in a file would change the reported channels from srgb to srgba and break
    // the match. The last two names show that an unknown extension and a missing one both end up
    // as BMP.
    const Expected expected[] = {
        { "a.png", "PNG 8 srgb 9x4" },
        { "a.jpg", "JPEG 8 srgb 9x4" },
        { "a.gif", "GIF 8 srgb 9x4" },
        { "a.bmp", "BMP3 8 srgb 9x4" },
        { "a.txt", "BMP3 8 srgb 9x4" },
        { "noextension", "BMP3 8 srgb 9x4" },
    };
    for (const Expected& e : expected) {
        const QString path = folder.filePath(e.file);
        saveWithOurs(*source, path);
        EXPECT_EQ(identify(path, "%m %z %[channels] %wx%h").toStdString(), e.description) << e.file;
    }
    const QByteArray png = readBytes(folder.filePath("a.png"));
    // Guards the fixed offsets read next. The 8-byte signature, 4-byte length, 4-byte type and two
    // 4-byte dimensions put the bit depth at 24 and the colour type at 25.
    ASSERT_GT(png.size(), 26);
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], 2) << "colour type RGB, no alpha";
    const QByteArray bmp = readBytes(folder.filePath("a.bmp"));
    ASSERT_GT(bmp.size(), 54);
    // The 14-byte file header is followed by the info header, whose bit count lies 14 bytes in,
    // hence offset 28.
    EXPECT_EQ(bmp[28], 24) << "bits per pixel";
    // Headers of 14 + 40 bytes and four rows of 28 make 166 bytes; a palette or a fourth byte per
    // pixel would make the file larger.
    EXPECT_EQ(bmp.size(), 54 + 4 * 28) << "rows of 27 bytes padded to 28, no palette";
    EXPECT_TRUE(readBytes(folder.filePath("a.gif")).startsWith("GIF89a"));
}

TEST(CodecJpegQuality, QualityIsWrittenAndTradesSizeForFidelity)
{
    QTemporaryDir folder;
    // Noise compresses badly, so the two qualities differ clearly in size.
    const auto source = noiseBitmap(64, 64);
    const QString high = folder.filePath("q92.jpg");
    const QString low = folder.filePath("q40.jpg");
    saveWithOurs(*source, high, 92);
    saveWithOurs(*source, low, 40);
    // JPEG stores no quality number; ImageMagick estimates it from the quantisation tables, so
    // this checks that the requested value reached them.
    EXPECT_EQ(identify(high, "%Q"), "92");
    EXPECT_EQ(identify(low, "%Q"), "40");
    EXPECT_GT(readBytes(high).size(), readBytes(low).size());
}

// Counts RGB values only; pixels that differ just in alpha count as one colour.
int distinctColours(const TBitmap& bitmap)
{
    std::set<std::uint32_t> colours;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            colours.insert(RgbAt(bitmap, x, y));
    return int(colours.size());
}

// Averages the absolute difference over all channels of all pixels: a single pixel off by 3 in red
// alone gives 3 / 3 = 1.0. The size is taken from the first picture, so the second must be at
// least as large, and an empty picture would divide zero by zero.
double meanError(const TBitmap& a, const TBitmap& b)
{
    double total = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const std::uint32_t p = RgbAt(a, x, y), q = RgbAt(b, x, y);
            // The channels are cast to int before subtracting, since an unsigned difference below
            // zero would wrap to a huge value.
            for (int shift = 0; shift < 24; shift += 8)
                total += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
        }
    }
    return total / (3.0 * a.Width() * a.Height());
}

// Sums the squares of the three channel differences: 0x102030 against 0x112233 gives 1 + 4 + 9 =
// 14. The maximum, 3 * 255 * 255 = 195075, fits easily in an int.
int squaredDistance(std::uint32_t a, std::uint32_t b)
{
    int total = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        total += d * d;
    }
    return total;
}

// Pixels written with a palette colour farther from the source than the palette's nearest.
int pixelsNotMappedToNearest(const TBitmap& source, const TBitmap& written)
{
    // Gathered from the colours that occur in the decoded picture, not from the file's colour
    // table, so an entry no pixel uses does not count as a nearer choice.
    std::set<std::uint32_t> palette;
    for (int y = 0; y < written.Height(); ++y)
        for (int x = 0; x < written.Width(); ++x)
            palette.insert(RgbAt(written, x, y));
    int wrong = 0;
    for (int y = 0; y < source.Height(); ++y) {
        for (int x = 0; x < source.Width(); ++x) {
            const std::uint32_t s = RgbAt(source, x, y);
            int best = INT32_MAX;
            for (std::uint32_t p : palette)
                best = std::min(best, squaredDistance(s, p));
            // Compares distances rather than colours, so when two palette colours are equally
            // near, either one is accepted. The comparison adds 1 for each wrong pixel.
            wrong += squaredDistance(s, RgbAt(written, x, y)) != best;
        }
    }
    return wrong;
}

// Many colours must be reduced to a palette that follows the picture, not a fixed one.
struct Reduction {
    const char* name;
    // A function rather than a finished bitmap, so a picture is built only when its test runs.
    std::function<std::unique_ptr<TBitmap>()> make;
    // Bounds the worst single channel of any pixel, while the mean below bounds the whole picture;
    // a few bad pixels could hide in the mean, and a slight shift everywhere could pass the
    // maximum.
    int maxError;
    double meanError;
};

class CodecGifReduction : public ::testing::TestWithParam<Reduction> { };

TEST_P(CodecGifReduction, StaysCloseWithAtMost256Colours)
{
    QTemporaryDir folder;
    const auto source = GetParam().make();
    // Checks the fixture itself: with 256 colours or fewer the encoder would have nothing to
    // reduce and the test would prove nothing.
    ASSERT_GT(distinctColours(*source), 256);
    const QString path = folder.filePath("many.gif");
    saveWithOurs(*source, path);
    const auto magick = decodeWithImageMagick(path);
    ASSERT_TRUE(magick);
    EXPECT_LE(distinctColours(*magick), 256);
    EXPECT_TRUE(CompareBitmaps(*magick, *source, GetParam().maxError, GetParam().name));
    EXPECT_LT(meanError(*magick, *source), GetParam().meanError);
    const auto ours = decodeWithOurs(path);
    ASSERT_TRUE(ours);
    // Tolerance 0, because a GIF's colours are exact once written; only the reduction loses
    // anything. Both decoders must therefore agree on each pixel, which lets the next check use
    // either result.
    EXPECT_TRUE(CompareBitmaps(*ours, *magick, 0, std::string(GetParam().name) + "-ours"));
    EXPECT_EQ(pixelsNotMappedToNearest(*source, *ours), 0);
}

// Each bound belongs to its picture. In the picture of 257 colours, columns 0 to 255 differ only
// in red, and column 256 wraps to red 0 but has green 256 / 256 * 100 = 100. Merging that rare
// colour into a neighbour would be off by 100 against a limit of 8, so it must keep a palette
// entry close to itself.
const Reduction reductions[] = {
    { "gradient_4096_colours", [] { return gradientBitmap(64, 64); }, 10, 3.0 },
    // Rows enough for the writer to share them out to several threads.
    { "gradient_over_many_rows", [] { return gradientBitmap(300, 700); }, 10, 3.0 },
    { "257_colours",
        [] {
            return patternBitmap(257, 3, [](int x, int) {
                return std::uint32_t(x % 256) << 16 | std::uint32_t(x / 256 * 100) << 8 | 50;
            });
        },
        8, 0.5 },
    { "two_hues_and_greys",
        [] {
            return patternBitmap(96, 64, [](int x, int y) {
                // Spreads 96 columns over 0 to 255 in steps of 2 or 3. Reds, blues and greys have
                // 96 shades each and share only 0x101010, at x = 6, which leaves 286 colours, just
                // over what a GIF palette holds.
                const std::uint32_t v = std::uint32_t(x * 255 / 95);
                if (y < 20)
                    return v << 16 | 0x10 << 8 | 0x10; // reds
                if (y < 40)
                    return 0x10u << 16 | 0x10 << 8 | v; // blues
                return v << 16 | v << 8 | v; // greys
            });
        },
        6, 1.5 },
};

INSTANTIATE_TEST_SUITE_P(Pictures, CodecGifReduction, ::testing::ValuesIn(reductions),
    [](const auto& info) { return std::string(info.param.name); });

struct ExtensionCase {
    const char* name;
    const char* path;
    // The expected extension in lower case with its dot, or empty if the file name has none.
    const char* extension;
    TPictureEncoder encoder;
};

class CodecEncoderForPath : public ::testing::TestWithParam<ExtensionCase> { };

// Works on the path text alone; no file is created or opened.
TEST_P(CodecEncoderForPath, ExtensionOfTheFileNamePicksTheEncoder)
{
    const ExtensionCase& c = GetParam();
    EXPECT_EQ(pictureExtension(QString::fromUtf8(c.path)).toStdString(), c.extension);
    EXPECT_EQ(encoderForPath(QString::fromUtf8(c.path)), c.encoder);
}

// The dot must come from the last path component, so v1.2 in a folder name is ignored, and a
// trailing dot counts as an extension of just the dot. The last row has U+0130 in UTF-8 between
// the letters: P, N and G are lowered but that character stays as it is, where full Unicode
// lowering would change it. The result matches no known extension and falls to BMP.
const ExtensionCase extensionCases[] = {
    { "png_upper", "/tmp/A.PNG", ".png", TPictureEncoder::Png },
    { "jpg", "/tmp/a.jpg", ".jpg", TPictureEncoder::Jpeg },
    { "jpeg_mixed_case", "/tmp/a.Jpeg", ".jpeg", TPictureEncoder::Jpeg },
    { "gif_upper", "C.GIF", ".gif", TPictureEncoder::Gif },
    { "bmp", "/x/y.bmp", ".bmp", TPictureEncoder::Bmp },
    { "txt_is_bmp", "/x/y.txt", ".txt", TPictureEncoder::Bmp },
    { "no_extension_is_bmp", "/x/picture", "", TPictureEncoder::Bmp },
    { "dot_in_folder_only", "/x/v1.2/picture", "", TPictureEncoder::Bmp },
    { "last_dot_counts", "/x/a.png.gif", ".gif", TPictureEncoder::Gif },
    { "trailing_dot", "/x/a.", ".", TPictureEncoder::Bmp },
    { "non_ascii_not_lowered", "/x/a.P\xC4\xB0NG", ".p\xC4\xB0ng", TPictureEncoder::Bmp },
};

INSTANTIATE_TEST_SUITE_P(Paths, CodecEncoderForPath, ::testing::ValuesIn(extensionCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
