// SPDX-License-Identifier: GPL-3.0-or-later
// Files written by other programs (PIL, ImageMagick) in every layout our readers promise, read
// by ours and compared with ImageMagick's reading of the same file.
#include "codec_support.h"
#include "png_files.h"

#include <QTemporaryDir>

#include <gif_lib.h>

namespace {

// Sources and the fixtures PIL writes itself. 13 x 21: odd row lengths everywhere, and tall
// enough for PIL to interlace a GIF.
constexpr const char* pilFixtures = R"PY(
import sys, os
from PIL import Image
out = sys.argv[1]
W, H = 13, 21
def path(name): return os.path.join(out, name)
def noise(mode='RGB'):
    im = Image.new('RGB', (W, H))
    im.putdata([((x * 19 + y * 7) % 256, (x * 5 + y * 31) % 256, (x * x + y * 13) % 256)
                for y in range(H) for x in range(W)])
    return im
def palette_image(colours):
    im = Image.new('P', (W, H))
    im.putpalette([c for i in range(256) for c in ((i * 37) % 256, (i * 91) % 256, (i * 53 + 9) % 256)])
    im.putdata([(x + y * 3) % colours for y in range(H) for x in range(W)])
    return im
def with_alpha():
    im = noise().convert('RGBA')
    im.putalpha(Image.frombytes('L', (W, H), bytes(((x * 23 + y * 11) % 256) if x else (0 if y % 2 else 255) for y in range(H) for x in range(W))))
    return im
def local_colour_table(src, dst):
    d = bytearray(open(src, 'rb').read())
    flags = d[10]
    assert flags & 0x80
    size = 3 << ((flags & 7) + 1)
    table = d[13:13 + size]
    del d[13:13 + size]
    d[10] = flags & 0x70
    i = d.index(b',', 13)
    d[i + 9] = (d[i + 9] & 0x40) | 0x80 | (flags & 7)
    d[i + 10:i + 10] = table
    open(dst, 'wb').write(d)

noise().save(path('src_rgb.png'))
palette_image(16).save(path('src_pal16.png'))
palette_image(200).save(path('src_pal200.png'))
with_alpha().save(path('src_rgba.png'))

noise().save(path('png_rgb.png'))
with_alpha().save(path('png_rgba.png'))
p = palette_image(16)
p.save(path('png_palette_trns.png'), transparency=bytes([0, 128, 255, 40] + [255] * 12))
palette_image(16).save(path('png_palette_4bit.png'), bits=4)
noise().convert('L').save(path('png_grey.png'))
with_alpha().convert('LA').save(path('png_grey_alpha.png'))
noise().convert('1').save(path('png_1bit.png'))
noise().save(path('png_rgb_trns.png'), transparency=(0, 0, 0))
noise().convert('L').save(path('png_grey_trns.png'), transparency=0)
Image.frombytes('I;16', (W, H), bytes(b for i in range(W * H) for b in ((i * 2311) & 0xFFFF).to_bytes(2, 'little'))).save(path('png_grey16.png'))

noise().save(path('jpeg_baseline.jpg'), quality=90)
noise().save(path('jpeg_progressive.jpg'), quality=90, progressive=True)
noise().convert('L').save(path('jpeg_grey.jpg'), quality=90)
cmyk = Image.new('CMYK', (W, H))
cmyk.putdata([((0, 255, 255, 0), (255, 0, 0, 0), (0, 0, 0, 128), (64, 0, 200, 30))[(x // 4 + y // 8) % 4] for y in range(H) for x in range(W)])
cmyk.save(path('jpeg_cmyk_adobe.jpg'), quality=95)

palette_image(200).save(path('gif87a.gif'), interlace=False)
palette_image(16).save(path('gif89a_transparent.gif'), transparency=3, interlace=False)
palette_image(200).save(path('gif_interlaced.gif'), interlace=True)
local_colour_table(path('gif87a.gif'), path('gif_local_colours.gif'))
first = palette_image(16)
second = palette_image(200)
first.save(path('gif_animated.gif'), save_all=True, append_images=[second], duration=100, loop=0)
)PY";

// One image ImageMagick is told to write into the shared folder. The row becomes a command line of
// source, options and output, in that order, since ImageMagick applies options to images already
// read.
struct MagickFixture {
    const char* file;
    // Name of a file the PIL script has already written, or null when the options themselves make
    // the picture, as the gradient of png_rgb16.png does.
    const char* source;
    // A last entry ending in a colon, such as BMP3:, is not an option: SetUpTestSuite joins it to
    // the output path to force that format. It has to stay last in the list.
    QStringList options;
};

// Fixtures ImageMagick writes from the sources above.
const MagickFixture magickFixtures[] = {
    { "png_interlaced.png", "src_rgb.png", { "-interlace", "PNG" } },
    { "png_rgb16.png", nullptr,
        { "-size", "13x21", "-depth", "16", "gradient:#102030-#F0E0D0", "PNG48:" } },
    { "png_rgba16.png", "src_rgba.png", { "-depth", "16", "PNG64:" } },
    { "png_grey2.png", "src_rgb.png", { "-colorspace", "Gray", "-depth", "2" } },
    { "bmp_1bit.bmp", "src_rgb.png", { "-monochrome", "-compress", "None", "BMP3:" } },
    { "bmp_4bit.bmp", "src_pal16.png",
        { "+dither", "-colors", "16", "-compress", "None", "BMP3:" } },
    { "bmp_8bit.bmp", "src_pal200.png", { "-type", "palette", "-compress", "None", "BMP3:" } },
    { "bmp_rle8.bmp", "src_pal200.png", { "-type", "palette", "-compress", "RLE", "BMP3:" } },
    { "bmp_565.bmp", "src_rgb.png", { "-type", "truecolor", "-define", "bmp:subtype=RGB565" } },
    { "bmp_555.bmp", "src_rgb.png", { "-type", "truecolor", "-define", "bmp:subtype=RGB555" } },
    { "bmp_24.bmp", "src_rgb.png", { "-type", "truecolor", "BMP3:" } },
    { "bmp_v5_24.bmp", "src_rgb.png", { "-type", "truecolor", "BMP:" } },
    { "bmp_v5_32_alpha.bmp", "src_rgba.png", { "BMP:" } },
    { "bmp_os2_palette.bmp", "src_pal200.png", { "-type", "palette", "BMP2:" } },
    { "bmp_os2_24.bmp", "src_rgb.png", { "-type", "truecolor", "BMP2:" } },
    { "jpeg_magick_progressive.jpg", "src_rgb.png", { "-interlace", "JPEG", "-quality", "85" } },
    { "jpeg_magick_cmyk.jpg", "src_rgb.png", { "-colorspace", "CMYK", "-quality", "95" } },
    { "gif_magick_interlaced.gif", "src_pal200.png", { "-interlace", "GIF" } },
    { "icon.ico", "src_rgba.png", {} },
};

// Fixture shared by the table-driven comparisons and the single TEST_F cases; the parameter is a
// file name and the largest difference allowed. GoogleTest counts the TEST_P instances and the
// TEST_F cases as separate suites, so the folder is made and removed once for each. GetParam has a
// value only in the TEST_P cases.
class CodecReaders : public ::testing::TestWithParam<std::pair<const char*, int>> {
public:
    // The PIL script has to run first, because most ImageMagick rows read the src_ files it leaves
    // in the folder.
    static void SetUpTestSuite()
    {
        // GoogleTest builds a new CodecReaders object for every test, so the folder is held by a
        // static pointer to outlive them.
        folder = new QTemporaryDir;
        runTool(python, { "-c", pilFixtures, folder->path() });
        for (const MagickFixture& f : magickFixtures) {
            QStringList arguments;
            if (f.source)
                arguments << folder->filePath(f.source);
            // A copy, since takeLast below changes the list and the table is const.
            QStringList options = f.options;
            QString prefix;
            // For png_rgba16.png the options end in PNG64:, which is taken off, giving
            // src_rgba.png -depth 16 PNG64:folder/png_rgba16.png. The row of icon.ico has no
            // options, so the emptiness test must come before last() is asked.
            if (!options.isEmpty() && options.last().endsWith(':'))
                prefix = options.takeLast();
            arguments << options << prefix + folder->filePath(f.file);
            runTool(imageMagick, arguments);
        }
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the files in it, those added by single tests
        // included.
        delete folder;
        folder = nullptr;
    }
    // Only builds a path; the file need not exist. Tests also use it to name files they write
    // themselves, and those names must differ from the fixtures', which later tests still read.
    static QString fixture(const char* name) { return folder->filePath(name); }

private:
    static QTemporaryDir* folder;
};

// Null outside a running suite, so fixture() may be called only from the tests and not while
// static tables are being built.
QTemporaryDir* CodecReaders::folder = nullptr;

// Both decoders read the same file, so what the tool lost in writing it, such as JPEG detail or
// reduced colours, does not count as a difference.
TEST_P(CodecReaders, DecodesAsImageMagickDoes)
{
    const auto [file, tolerance] = GetParam();
    const QString path = fixture(file);
    // Tells a fixture the tools failed to write from one our reader cannot open.
    ASSERT_TRUE(QFile::exists(path)) << file << " was not made";
    const auto reference = decodeWithImageMagick(path);
    ASSERT_TRUE(reference);
    const auto ours = decodeWithOurs(path);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(CompareBitmaps(
        *ours, *reference, tolerance, QString(file).section('.', 0, 0).toStdString()));
}

// Lossless layouts match exactly; blending over white and 16-bit scaling may round either way;
// JPEG decoders may differ by a level in their colour conversion.
const std::pair<const char*, int> readerCases[] = {
    { "png_rgb.png", 0 },
    { "png_rgba.png", 1 },
    { "png_palette_trns.png", 1 },
    { "png_palette_4bit.png", 0 },
    { "png_grey.png", 0 },
    { "png_grey_alpha.png", 1 },
    { "png_1bit.png", 0 },
    { "png_grey2.png", 0 },
    { "png_rgb_trns.png", 0 },
    { "png_grey_trns.png", 0 },
    { "png_grey16.png", 1 },
    { "png_interlaced.png", 0 },
    { "png_rgb16.png", 1 },
    { "png_rgba16.png", 1 },
    { "jpeg_baseline.jpg", 1 },
    { "jpeg_progressive.jpg", 1 },
    { "jpeg_grey.jpg", 1 },
    { "jpeg_cmyk_adobe.jpg", 2 },
    { "jpeg_magick_progressive.jpg", 1 },
    { "jpeg_magick_cmyk.jpg", 2 },
    { "gif87a.gif", 0 },
    { "gif89a_transparent.gif", 0 },
    { "gif_interlaced.gif", 0 },
    { "gif_local_colours.gif", 0 },
    { "gif_animated.gif", 0 },
    { "gif_magick_interlaced.gif", 0 },
    { "bmp_1bit.bmp", 0 },
    { "bmp_4bit.bmp", 0 },
    { "bmp_8bit.bmp", 0 },
    { "bmp_rle8.bmp", 0 },
    { "bmp_565.bmp", 1 },
    { "bmp_555.bmp", 1 },
    { "bmp_24.bmp", 0 },
    { "bmp_v5_24.bmp", 0 },
    { "bmp_v5_32_alpha.bmp", 1 },
    { "bmp_os2_palette.bmp", 0 },
    { "bmp_os2_24.bmp", 0 },
    { "icon.ico", 1 },
};

// GoogleTest allows only letters, digits and underscores in these names, so png_rgb.png becomes
// png_rgb_png. Keeping the extension keeps names apart when two files differ only there.
INSTANTIATE_TEST_SUITE_P(Fixtures, CodecReaders, ::testing::ValuesIn(readerCases),
    [](const auto& info) { return QString(info.param.first).replace('.', '_').toStdString(); });

// The layouts the fixtures claim to have, so a tool changing its defaults cannot hollow out the
// table above.
TEST_F(CodecReaders, FixturesHaveTheLayoutsTheyAreNamedFor)
{
    // Reads a little-endian 16-bit value. The quint8 casts keep bytes above 127 from turning
    // negative, and the shift binds before the or: bytes 7C 00 give 124.
    const auto u16
        = [](const QByteArray& d, int at) { return int(quint8(d[at]) | quint8(d[at + 1]) << 8); };
    struct Layout {
        const char* file;
        // A compression of -1 means the value is not checked.
        int headerSize, bits, compression;
    };
    const Layout layouts[] = {
        { .file = "bmp_1bit.bmp", .headerSize = 40, .bits = 1, .compression = 0 },
        { .file = "bmp_4bit.bmp", .headerSize = 40, .bits = 4, .compression = 0 },
        { .file = "bmp_8bit.bmp", .headerSize = 40, .bits = 8, .compression = 0 },
        { .file = "bmp_rle8.bmp", .headerSize = 40, .bits = 8, .compression = 1 },
        { .file = "bmp_565.bmp", .headerSize = 124, .bits = 16, .compression = 3 },
        { .file = "bmp_555.bmp", .headerSize = 124, .bits = 16, .compression = -1 },
        { .file = "bmp_24.bmp", .headerSize = 40, .bits = 24, .compression = 0 },
        { .file = "bmp_v5_24.bmp", .headerSize = 124, .bits = 24, .compression = 0 },
        { .file = "bmp_v5_32_alpha.bmp", .headerSize = 124, .bits = 32, .compression = 3 },
    };
    for (const Layout& l : layouts) {
        const QByteArray d = readBytes(fixture(l.file));
        // 14 bytes of file header and 40 of the smallest header in this table make 54, so the
        // reads up to byte 31 below stay inside the data.
        ASSERT_GT(d.size(), 54) << l.file;
        // The header size is a 32-bit field right after the 14-byte file header. Its low half is
        // enough for the sizes expected here, and so is that of the compression field at byte 30.
        EXPECT_EQ(u16(d, 14), l.headerSize) << l.file;
        EXPECT_EQ(u16(d, 28), l.bits) << l.file;
        if (l.compression >= 0) {
            EXPECT_EQ(u16(d, 30), l.compression) << l.file;
        }
    }
    // The OS/2 header is 12 bytes long and lays out its fields differently, so the offsets used
    // above for bits and compression do not apply and only its size is checked.
    for (const char* os2 : { "bmp_os2_palette.bmp", "bmp_os2_24.bmp" })
        EXPECT_EQ(u16(readBytes(fixture(os2)), 14), 12) << os2;
    const QByteArray rgb16 = readBytes(fixture("png_rgb16.png"));
    // In a PNG the 8-byte signature, the chunk's length and type (8) and the width and height (8)
    // come first, which puts the bit depth at byte 24 and the interlace method at byte 28.
    EXPECT_EQ(int(rgb16[24]), 16);
    EXPECT_EQ(int(readBytes(fixture("png_interlaced.png"))[28]), 1) << "interlace method";
    EXPECT_TRUE(readBytes(fixture("gif87a.gif")).startsWith("GIF87a"));
    EXPECT_TRUE(readBytes(fixture("gif89a_transparent.gif")).startsWith("GIF89a"));
    EXPECT_EQ(int(readBytes(fixture("png_grey2.png"))[24]), 2) << "bit depth";
    EXPECT_TRUE(readBytes(fixture("png_rgb_trns.png")).contains("tRNS"));
    // The length is given because the literal holds zero bytes, and a plain C string would end at
    // the first of them.
    EXPECT_TRUE(readBytes(fixture("icon.ico")).startsWith(QByteArray("\0\0\1\0", 4)));
    const QByteArray progressive = readBytes(fixture("jpeg_progressive.jpg"));
    EXPECT_TRUE(progressive.contains("\xFF\xC2")) << "SOF2 marker";
}

// The PNG reader's own path against libpng alone, on every PNG fixture and every length it can
// be cut to. Interlaced files and those whose filtered rows outgrow the bitmap (more than 24
// bits a pixel) are left to libpng whole.
TEST_F(CodecReaders, PngFixturesReadAsLibpngReadsThem)
{
    // The flag says whether our own path must take the whole file. It is checked as well as the
    // pixels, because a file handed to libpng would match libpng without testing our code.
    const std::pair<const char*, bool> fixtures[] = {
        { "png_rgb.png", true },
        { "png_rgba.png", false },
        { "png_palette_trns.png", true },
        { "png_palette_4bit.png", true },
        { "png_grey.png", true },
        { "png_grey_alpha.png", true },
        { "png_1bit.png", true },
        { "png_grey2.png", true },
        { "png_rgb_trns.png", true },
        { "png_grey_trns.png", true },
        { "png_grey16.png", true },
        { "png_interlaced.png", false },
        { "png_rgb16.png", false },
        { "png_rgba16.png", false },
    };
    for (const auto& [file, direct] : fixtures) {
        const QByteArray whole = readBytes(fixture(file));
        ASSERT_FALSE(whole.isEmpty()) << file;
        EXPECT_EQ(readDirectly(whole), direct) << file;
        // Starts at no bytes at all and ends with the whole file, so the cuts fall inside the
        // signature, the chunk headers, the image data and the checksums in turn.
        for (qsizetype length = 0; length <= whole.size(); ++length)
            EXPECT_TRUE(sameAsLibpng(whole.left(length)))
                << file << " cut to " << length << " of " << whole.size();
    }
}

// ImageMagick writes only V5 headers; the same file with its header cut to V4 (108 bytes, no
// colour profile fields) must read the same.
TEST_F(CodecReaders, V4HeaderReadsLikeV5)
{
    QByteArray v4 = readBytes(fixture("bmp_v5_32_alpha.bmp"));
    // 14 bytes of file header and 124 of V5 header make 138, so the bytes removed below lie wholly
    // within the header and pixel data follows it.
    ASSERT_GT(v4.size(), 138);
    // V5 is V4 with 16 more bytes at its end (124 - 108), which start at byte 122 of the file.
    v4.remove(14 + 108, 16);
    // The size field is 32 bits, but both 124 and 108 fit its lowest byte, so the other three stay
    // zero.
    v4[14] = char(108);
    // The pixel data moved 16 bytes forward, so its offset has to follow. An offset of 138 becomes
    // 122; only the low two bytes are handled, which is enough below 65536.
    const quint32 offset = quint8(v4[10]) | quint8(v4[11]) << 8;
    v4[10] = char(offset - 16);
    v4[11] = char((offset - 16) >> 8);
    const QString path = fixture("bmp_v4_32_alpha.bmp");
    writeBytes(path, v4);
    const auto ours = decodeWithOurs(path);
    // The reference is the uncut V5 file, so the test does not depend on how ImageMagick reads the
    // edited header.
    const auto reference = decodeWithImageMagick(fixture("bmp_v5_32_alpha.bmp"));
    ASSERT_TRUE(ours && reference);
    EXPECT_TRUE(CompareBitmaps(*ours, *reference, 1, "bmp_v4"));
}

// Checks chosen pixels against values worked out from the PIL script, without another decoder, so
// a mistake shared with ImageMagick would still show.
TEST_F(CodecReaders, TransparentPixelsComeOutWhite)
{
    const auto gif = decodeWithOurs(fixture("gif89a_transparent.gif"));
    ASSERT_TRUE(gif);
    // index (x + 3y) % 16 == 3 is transparent: (3, 0) and (0, 1)
    EXPECT_EQ(RgbAt(*gif, 3, 0), 0xFFFFFFu);
    EXPECT_EQ(RgbAt(*gif, 0, 1), 0xFFFFFFu);
    // Index 1 is an opaque colour; this fails if the whole picture came out white.
    EXPECT_NE(RgbAt(*gif, 1, 0), 0xFFFFFFu);

    // The noise formula gives (0, 0, 0) at x = 0, y = 0, the very colour the file names as
    // transparent.
    const auto rgbKey = decodeWithOurs(fixture("png_rgb_trns.png"));
    ASSERT_TRUE(rgbKey);
    EXPECT_EQ(RgbAt(*rgbKey, 0, 0), 0xFFFFFFu) << "black is the transparent colour";

    // In column 0 the script sets alpha to 0 on odd rows and 255 on even ones, so these two
    // neighbours show both ends of the range.
    const auto png = decodeWithOurs(fixture("png_rgba.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(RgbAt(*png, 0, 1), 0xFFFFFFu) << "alpha 0";
    EXPECT_EQ(RgbAt(*png, 0, 0), 0x000000u) << "alpha 255 keeps the colour";
    // alpha 128 at palette index 1 of the tRNS fixture, colour (37, 91, 62) over white
    const auto trns = decodeWithOurs(fixture("png_palette_trns.png"));
    ASSERT_TRUE(trns);
    // Each channel is c * 128 / 255 + 127: 37 gives 145.6, rounded to 146 (92 hex), 91 gives 173
    // (AD) and 62 gives 158 (9E).
    EXPECT_EQ(RgbAt(*trns, 1, 0), 0x92AD9Eu);
    EXPECT_EQ(RgbAt(*trns, 0, 0), 0xFFFFFFu) << "alpha 0";
}

// The two frames use the same palette but wrap their indices at 16 and at 200, so they differ from
// x + 3y = 16 on: pixel (0, 6) has index 2 in the first and 18 in the second. Opening the wrong
// frame therefore fails.
TEST_F(CodecReaders, AnimatedGifOpensItsFirstFrame)
{
    const auto animated = decodeWithOurs(fixture("gif_animated.gif"));
    const auto first = decodeWithOurs(fixture("src_pal16.png"));
    ASSERT_TRUE(animated && first);
    EXPECT_TRUE(CompareBitmaps(*animated, *first, 0, "animated-first-frame"));
}

// giflib's own reading of a GIF's first frame on its screen, transparent parts and the rest of
// the screen white: how every GIF read before our LZW decoder took over its pixels.
std::unique_ptr<TBitmap> decodeWithGiflib(const QString& path)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (!gif)
        return nullptr;
    std::unique_ptr<TBitmap> bitmap;
    // DGifSlurp loads all the frames into SavedImages. If it fails or finds none, the bitmap stays
    // null and control still reaches DGifCloseFile.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        const SavedImage& frame = gif->SavedImages[0];
        const GifImageDesc& d = frame.ImageDesc;
        // A frame's own colour table takes the place of the screen's, the case
        // gif_local_colours.gif is there for.
        const ColorMapObject* colours = d.ColorMap ? d.ColorMap : gif->SColorMap;
        GraphicsControlBlock control {};
        // A frame without a graphics control block has no transparent index. This value is
        // negative, so no pixel, whose index is 0 to 255, can equal it.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, 0, &control);
        // A frame may reach past the screen: with a screen 10 wide and a frame of width 8 at left
        // 4, the bitmap is 12 wide. This keeps the writes below inside it.
        bitmap = patternBitmap(std::max(gif->SWidth, d.Left + d.Width),
            std::max(gif->SHeight, d.Top + d.Height), [](int, int) { return 0xFFFFFFu; });
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = frame.RasterBits[y * d.Width + x];
                // A skipped pixel keeps the white the bitmap was filled with. The second test also
                // keeps an index beyond the table from reading past its end.
                if (index == control.TransparentColor || index >= colours->ColorCount)
                    continue;
                const GifColorType& c = colours->Colors[index];
                SetWordAt(*bitmap, d.Left + x, d.Top + y,
                    0xFF000000u | std::uint32_t(c.Red) << 16 | c.Green << 8 | c.Blue);
            }
        }
    }
    // Closing frees the frames and colour tables, so it comes after the last pixel has been
    // copied.
    DGifCloseFile(gif, &error);
    return bitmap;
}

// Our own LZW decoder reads every GIF as giflib did: other programs' fixtures and our encoder's
// files of every palette size.
TEST_F(CodecReaders, GifsKeepThePixelsGiflibGaveThem)
{
    QStringList gifs;
    // Taken from the table above, so a GIF row added there is compared with giflib too.
    for (const auto& [file, tolerance] : readerCases)
        if (QString(file).endsWith(".gif"))
            gifs << fixture(file);
    const struct {
        const char* name;
        // Held by unique_ptr, which makes the rows impossible to copy; the loop below must take
        // them by reference.
        std::unique_ptr<TBitmap> picture;
    } ours[] = {
        { "ours_2_colours.gif", paletteBitmap(31, 9, 2) },
        { "ours_16_colours.gif", paletteBitmap(64, 40, 16) },
        { "ours_200_colours.gif", paletteBitmap(37, 23, 200) },
        { "ours_reduced_noise.gif", noiseBitmap(120, 90) },
        { "ours_one_pixel.gif", paletteBitmap(1, 1, 1) },
    };
    for (const auto& o : ours) {
        saveWithOurs(*as24bit(*o.picture), fixture(o.name));
        gifs << fixture(o.name);
    }
    for (const QString& path : gifs) {
        const auto reference = decodeWithGiflib(path);
        // If giflib cannot read a file there is nothing to compare with, and the test stops here,
        // naming the file.
        ASSERT_TRUE(reference) << path.toStdString();
        const auto decoded = decodeWithOurs(path);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(CompareBitmaps(
            *decoded, *reference, 0, QFileInfo(path).completeBaseName().toStdString()));
    }
}

// A code table that fills up (4096 codes) and goes on without a clear code, 12-bit codes
// adding nothing: made by tests/codecs/fixtures/make_gif_full_table.py, with Pillow's reading.
TEST(CodecGifFullTable, OpensWithThePixelsPillowReads)
{
    const QString fixtures = qEnvironmentVariable("VODRA_SOURCE_DIR") + "/tests/codecs/fixtures/";
    // The PNG of Pillow's pixels is read through Qt and not by our own reader, so a mistake in our
    // PNG code cannot affect the expected picture.
    const auto pillow = decodeWithQt(fixtures + "gif_full_table_pillow.png");
    ASSERT_TRUE(pillow) << "run from ctest, which names the source folder";
    const auto ours = decodeWithOurs(fixtures + "gif_full_table.gif");
    ASSERT_TRUE(ours);
    EXPECT_TRUE(CompareBitmaps(*ours, *pillow, 0, "gif_full_table"));
}

TEST_F(CodecReaders, AdobeCmykJpegGetsItsColoursRight)
{
    const auto cmyk = decodeWithOurs(fixture("jpeg_cmyk_adobe.jpg"));
    ASSERT_TRUE(cmyk);
    // Compares red, green and blue one by one and allows each to be 3 off, as JPEG is lossy;
    // 0xFC0300 still passes for 0xFF0000. The top byte is ignored.
    const auto near = [](std::uint32_t actual, std::uint32_t expected) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 3)
                return false;
        return true;
    };
    // blocks of 4 x 8: C0 M255 Y255 K0 is red, C255 is cyan, K128 alone is mid grey
    EXPECT_PRED2(near, RgbAt(*cmyk, 1, 1), 0xFF0000u);
    // The script picks the colour by (x // 4 + y // 8) % 4, so x = 1, 5 and 9 in row 1 fall in
    // blocks 0, 1 and 2, each one pixel in from the block's left edge.
    EXPECT_PRED2(near, RgbAt(*cmyk, 5, 1), 0x00FFFFu);
    // With no other ink, black of 128 leaves 255 - 128 = 127, or 7F, in every channel. An inverted
    // reading of the inks would turn the red and cyan blocks into other colours.
    EXPECT_PRED2(near, RgbAt(*cmyk, 9, 1), 0x7F7F7Fu);
}

} // namespace
