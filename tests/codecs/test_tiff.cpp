// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF: the layouts libtiff's RGBA interface reads open as libtiff decodes them, alpha over
// white; our files are 24-bit RGB, deflate-compressed, in strips, and read back exactly;
// headers that claim more than the file holds are refused before any pixel exists.
#include "exif_blocks.h"
#include "library_files.h"

#include <QTemporaryDir>

namespace {

// Checks TIFF reading and writing against libtiff itself. Pictures encoded in many layouts are
// opened by the program's decoder and compared with libtiff's own decoding, with a version turned
// by the orientation tag, or with colours worked out by hand. Files the program saves are
// inspected through libtiff's tag calls and read back by both decoders. A small hand-built file
// supplies the damaged and oversized cases, which go through the fixture's refusal helper to see
// which error is raised.
class TiffTest : public ::testing::Test {
protected:
    // Gives the error that opening these bytes raises, or nothing when they open normally.
    // Repeated calls in one test use the same file name.
    std::optional<RaisedError> refusal(const QByteArray& file)
    {
        return openError(folder.filePath("damaged.tif"), file);
    }
    QTemporaryDir folder;
};

constexpr std::uint16_t contig = PLANARCONFIG_CONTIG, separate = PLANARCONFIG_SEPARATE;
constexpr std::uint16_t topLeft = ORIENTATION_TOPLEFT;

// Rows 0, 3 and 6 are also used by index in tests below, as plain RGB in strips, RGB in tiles, and
// RGB with straight alpha. Insert new rows after those, or adjust the indexes with them. The
// values are positional, so their order must follow the fields of TiffLayout.
const TiffLayout layouts[] = {
    { "rgb8", PHOTOMETRIC_RGB, 8, 3, 0, COMPRESSION_NONE, contig, false, topLeft },
    { "rgb8_lzw", PHOTOMETRIC_RGB, 8, 3, 0, COMPRESSION_LZW, contig, false, topLeft },
    { "rgb8_packbits", PHOTOMETRIC_RGB, 8, 3, 0, COMPRESSION_PACKBITS, contig, false, topLeft },
    { "rgb8_deflate_tiles", PHOTOMETRIC_RGB, 8, 3, 0, COMPRESSION_ADOBE_DEFLATE, contig, true,
        topLeft },
    { "rgb16", PHOTOMETRIC_RGB, 16, 3, 0, COMPRESSION_NONE, contig, false, topLeft },
    { "rgb8_planes", PHOTOMETRIC_RGB, 8, 3, 0, COMPRESSION_NONE, separate, false, topLeft },
    { "rgba8_straight", PHOTOMETRIC_RGB, 8, 4, EXTRASAMPLE_UNASSALPHA, COMPRESSION_NONE, contig,
        false, topLeft },
    { "rgba8_premultiplied", PHOTOMETRIC_RGB, 8, 4, EXTRASAMPLE_ASSOCALPHA, COMPRESSION_NONE,
        contig, false, topLeft },
    { "rgba16_straight_tiles", PHOTOMETRIC_RGB, 16, 4, EXTRASAMPLE_UNASSALPHA, COMPRESSION_LZW,
        contig, true, topLeft },
    { "grey1", PHOTOMETRIC_MINISBLACK, 1, 1, 0, COMPRESSION_NONE, contig, false, topLeft },
    { "grey4", PHOTOMETRIC_MINISBLACK, 4, 1, 0, COMPRESSION_NONE, contig, false, topLeft },
    { "grey8", PHOTOMETRIC_MINISBLACK, 8, 1, 0, COMPRESSION_ADOBE_DEFLATE, contig, false, topLeft },
    { "grey16", PHOTOMETRIC_MINISBLACK, 16, 1, 0, COMPRESSION_NONE, contig, false, topLeft },
    { "grey_alpha8", PHOTOMETRIC_MINISBLACK, 8, 2, EXTRASAMPLE_UNASSALPHA, COMPRESSION_NONE, contig,
        false, topLeft },
    { "palette4", PHOTOMETRIC_PALETTE, 4, 1, 0, COMPRESSION_NONE, contig, false, topLeft },
    { "palette8", PHOTOMETRIC_PALETTE, 8, 1, 0, COMPRESSION_LZW, contig, false, topLeft },
    { "cmyk8", PHOTOMETRIC_SEPARATED, 8, 4, 0, COMPRESSION_NONE, contig, false, topLeft },
    { "grey8_lzw_tiles", PHOTOMETRIC_MINISBLACK, 8, 1, 0, COMPRESSION_LZW, contig, true, topLeft },
};

// The parameter comes in through WithParamInterface because TiffTest already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class TiffLayouts : public TiffTest, public ::testing::WithParamInterface<TiffLayout> { };

TEST_P(TiffLayouts, ReadAsLibtiffDecodesThem)
{
    // At 37 pixels wide, rows of 1-bit and 4-bit samples do not end on a byte boundary: 37 bits
    // need 5 bytes, with 3 bits left over.
    const QByteArray file = tiffFile(alphaPattern(37, 21), GetParam());
    // The reference is libtiff's decoding rather than the source pattern, since layouts such as
    // 1-bit grey or a palette cannot hold the pattern's colours exactly.
    const auto expected = tiffDecodedByLibrary(file);
    const QString path = folder.filePath("picture.tiff");
    writeBytes(path, file);
    const auto ours = decodeWithOurs(path);
    ASSERT_TRUE(expected && ours);
    EXPECT_TRUE(CompareBitmaps(*ours, *expected, 0, std::string("tiff_") + GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffLayouts, ::testing::ValuesIn(layouts),
    [](const auto& info) { return std::string(info.param.name); });

class TiffOrientations : public TiffTest, public ::testing::WithParamInterface<int> { };

// The orientation tag is applied once, in strips and in tiles: libtiff's RGBA interface, which
// would flip some orientations itself, hands the rows over as stored.
TEST_P(TiffOrientations, TheTagTurnsThePictureOnce)
{
    // The sides differ, so the orientations that swap width and height (5 to 8) show up in the
    // size of the result as well as in its pixels.
    const QImage source = opaque(*noiseBitmap(13, 7));
    for (const bool tiled : { false, true }) {
        SCOPED_TRACE(tiled ? "tiles" : "strips");
        // A copy, so that setting the orientation further down leaves the shared table alone.
        TiffLayout layout = layouts[tiled ? 3 : 0];
        const QString stored = folder.filePath("stored.tif");
        writeBytes(stored, tiffFile(source, layout));
        layout.orientation = std::uint16_t(GetParam());
        const QString turned = folder.filePath("turned.tif");
        writeBytes(turned, tiffFile(source, layout));
        // The expected picture is the untagged file as read by the same decoder and then turned,
        // so a difference here points to the orientation and not to the colours.
        const auto asStored = decodeWithOurs(stored);
        const auto ours = decodeWithOurs(turned);
        ASSERT_TRUE(asStored && ours);
        EXPECT_TRUE(CompareBitmaps(*ours, *shownAsExifSays(*asStored, GetParam()), 0,
            "tiff_orientation_" + std::to_string(GetParam())));
    }
}

// Range leaves out its end, so the cases are 1 to 8, the orientations TIFF defines.
INSTANTIATE_TEST_SUITE_P(Tag, TiffOrientations, ::testing::Range(1, 9),
    [](const auto& info) { return "orientation_" + std::to_string(info.param); });

// Straight alpha over white, as every format composes it, from libtiff's premultiplied words.
TEST_F(TiffTest, AlphaIsComposedOverWhite)
{
    // One pixel for each kind of alpha. The transparent red must come out pure white. The
    // half-transparent blue is 128 when premultiplied, and the white behind adds 255 - 128 = 127
    // to each channel, giving 127, 127, 255 or 0x7F7FFF. The opaque pixel must stay 40, 80, 120.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 0));
    image.setPixel(1, 0, qRgba(0, 0, 255, 128));
    image.setPixel(2, 0, qRgba(40, 80, 120, 255));
    const QString path = folder.filePath("alpha.tif");
    writeBytes(path, tiffFile(image, layouts[6]));
    const auto ours = decodeWithOurs(path);
    ASSERT_TRUE(ours);
    EXPECT_EQ(RgbAt(*ours, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(RgbAt(*ours, 1, 0), 0x7F7FFFu);
    EXPECT_EQ(RgbAt(*ours, 2, 0), 0x285078u);
}

TEST_F(TiffTest, OurFilesAreDeflatedRgbStripsThatReadBackExactly)
{
    const auto picture = noiseBitmap(300, 250);
    const QString path = folder.filePath("ours.tiff");
    saveWithOurs(*as24bit(*picture), path);
    const QByteArray bytes = readBytes(path);
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    ASSERT_TRUE(tiff);
    // Starting from zero makes a missing tag fail its check, because TIFFGetField leaves the
    // variable untouched when the tag is absent.
    std::uint16_t compression = 0, bits = 0, samples = 0, photometric = 0, planar = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    // The defaulted form also answers when the file leaves the tag out, as libtiff then supplies
    // contiguous samples.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    EXPECT_FALSE(TIFFIsTiled(tiff));
    EXPECT_GT(TIFFNumberOfStrips(tiff), 1u);
    EXPECT_EQ(TIFFNumberOfDirectories(tiff), 1);
    // The checks above are EXPECTs, which do not leave the function, so the handle is closed even
    // when one of them fails.
    TIFFClose(tiff);
    const auto ours = decodeWithOurs(path);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(CompareBitmaps(*ours, *picture, 0, "tiff_round_trip"));
    EXPECT_TRUE(CompareBitmaps(*tiffDecodedByLibrary(bytes), *picture, 0, "tiff_by_libtiff"));
}

// A grey TIFF of one strip, little-endian, with the IFD after the header and `data` bytes of
// strip data after the IFD.
QByteArray oneStripTiff(
    std::uint32_t width, std::uint32_t height, std::uint16_t compression, std::uint32_t data)
{
    // Pairs of tag number and field type, matched by position with the values below. TIFF wants
    // the tags in ascending order, so a new one goes in its sorted place in both arrays.
    const std::uint16_t tags[][2] = { { 256, 4 }, { 257, 4 }, { 258, 3 }, { 259, 3 }, { 262, 3 },
        { 273, 4 }, { 277, 3 }, { 278, 4 }, { 279, 4 } };
    const std::uint32_t entries = std::size(tags);
    // With 9 entries this is 8 + 2 + 108 + 4 = 122: header, entry count, entries and the offset of
    // the next IFD. That last offset stays zero, which ends the chain at one picture.
    const std::uint32_t dataAt = 8 + 2 + entries * 12 + 4;
    const std::uint32_t values[] = { width, height, 8, compression, 1, dataAt, 1, height, data };
    // The explicit length keeps the zero byte, at which a plain C string would end.
    QByteArray file("II*\0", 4);
    file += QByteArray(4 + 2 + entries * 12 + 4, '\0');
    putLittleEndian(file, 4, 8, 4);
    putLittleEndian(file, 8, entries, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const qsizetype at = 10 + qsizetype(i) * 12;
        putLittleEndian(file, at, tags[i][0], 2);
        putLittleEndian(file, at + 2, tags[i][1], 2);
        putLittleEndian(file, at + 4, 1, 4);
        // Type 3 is a 16-bit value placed in the first 2 bytes of the 4-byte field, whose other
        // bytes stay zero; type 4 fills the field.
        putLittleEndian(file, at + 8, values[i], tags[i][1] == 3 ? 2 : 4);
    }
    return file + QByteArray(qsizetype(data), '\x80');
}

TEST_F(TiffTest, ClaimsBeyondTheFileOrTheSizeRuleAreRefused)
{
    // Shows that the builder makes a file that opens: 6 by 4 grey pixels need exactly 24 bytes.
    // Without it the refusals below could come from a fault in the builder.
    EXPECT_EQ(refusal(oneStripTiff(6, 4, COMPRESSION_NONE, 24)), std::nullopt) << "the fixture";
    // Each file breaks one rule. The 70000-pixel row has all its data, so only its width can be
    // refused. The last two claim more than their compression can yield: PackBits makes at most
    // 128 bytes from 2, so 10000 bytes reach 640000 and not the 16 million claimed, and deflate's
    // limit of roughly 1000 to 1 is far below the 256000 to 1 needed.
    const struct {
        const char* name;
        QByteArray file;
        RaisedError error;
    } cases[] = {
        { "70000_wide", oneStripTiff(70000, 1, COMPRESSION_NONE, 70000),
            { ErrorKind::TooLarge, "70000 × 1" } },
        { "65535_square", oneStripTiff(65535, 65535, COMPRESSION_NONE, 100),
            { ErrorKind::TooManyPixels, "65535 × 65535" } },
        { "uncompressed_strip_shorter_than_its_rows", oneStripTiff(6, 4, COMPRESSION_NONE, 23),
            { ErrorKind::Damaged, "" } },
        { "deflate_16000_square_in_a_kilobyte",
            oneStripTiff(16000, 16000, COMPRESSION_ADOBE_DEFLATE, 1000),
            { ErrorKind::Damaged, "" } },
        { "packbits_4000_square_in_10_kilobytes",
            oneStripTiff(4000, 4000, COMPRESSION_PACKBITS, 10000), { ErrorKind::Damaged, "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.file), c.error) << c.name;
    // A strip said to reach past the end of the file.
    QByteArray cut = oneStripTiff(6, 4, COMPRESSION_NONE, 24);
    // The strip starts at 122 and claims 24 bytes, so it needs a file of 146; one byte less is
    // enough to be refused.
    cut.chop(1);
    EXPECT_EQ(refusal(cut), (RaisedError { ErrorKind::Damaged, "" }));
}

TEST_F(TiffTest, LibtiffsOwnWordsNameTheDamage)
{
    QByteArray file = oneStripTiff(6, 4, COMPRESSION_NONE, 24);
    putLittleEndian(file, 4, 5000, 4); // the first IFD past the end
    const auto error = refusal(file);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ErrorKind::Damaged);
    // Only the presence of a text is checked, as its wording is libtiff's and may differ between
    // releases.
    EXPECT_FALSE(error->detail.empty());
}

} // namespace
