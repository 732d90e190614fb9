// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG reader's direct path (libdeflate, its own unfiltering and conversion) against
// libpng's reading of the same bytes: every layout, filter and transparency rule, and every
// way a file can be damaged or cut short, give the same pixels or the same error.
#include "platform_png_unfilter.h"
#include "png_files.h"

namespace {

// --- every layout ---------------------------------------------------------------------------

struct Layout {
    // PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with alpha.
    int colourType;
    // Bits per channel, or per palette index for type 3.
    int depth;
};

// The fifteen pairs of colour type and depth that the PNG standard permits.
const Layout layouts[] = {
    { 0, 1 },
    { 0, 2 },
    { 0, 4 },
    { 0, 8 },
    { 0, 16 },
    { 2, 8 },
    { 2, 16 },
    { 3, 1 },
    { 3, 2 },
    { 3, 4 },
    { 3, 8 },
    { 4, 8 },
    { 4, 16 },
    { 6, 8 },
    { 6, 16 },
};

// No transparency; a transparent colour or palette alphas; for grey and RGB also a transparent
// colour beyond the depth, of which libpng compares the low bits only (all bits at 16).
enum class Transparency { none, inRange, beyondDepth };

// Builds the chunks that must stand before the image data of a palette file. The tRNS chunk
// follows PLTE because its alphas belong to palette entries by position.
QByteArray paletteChunks(int depth, std::mt19937& random, bool alphas)
{
    // Depths 1 and 2 get a single colour, depth 4 gets 13 and depth 8 gets 253. The max is needed
    // at depth 1, where 2 - 3 would be negative.
    const int entries = std::max(1, (1 << depth) - 3); // some indices beyond the palette
    QByteArray colours, alpha;
    for (int i = 0; i < 3 * entries; ++i)
        colours += char(random());
    // 13 colours get 7 alphas and 253 get 127; a palette of one colour gets one, so there nothing
    // is left to the default.
    for (int i = 0; i < entries / 2 + 1; ++i) // fewer alphas than colours: the rest opaque
        alpha += char(random());
    return pngChunk("PLTE", colours) + (alphas ? pngChunk("tRNS", alpha) : QByteArray());
}

// Makes an undamaged file of the given layout. Types 4 and 6 get no tRNS chunk whatever
// transparency is asked for, since PNG forbids it beside an alpha channel.
PngFile layoutFile(const Layout& layout, std::uint32_t width, std::uint32_t height,
    Transparency transparency, std::mt19937& random)
{
    PngFile png;
    png.width = width;
    png.height = height;
    png.colourType = layout.colourType;
    png.depth = layout.depth;
    // The largest value a sample can hold: 1 at depth 1, 15 at depth 4, 65535 at depth 16.
    const std::uint32_t top = png.depth == 16 ? 0xFFFF : (1u << png.depth) - 1;
    std::vector<std::uint16_t> key;
    if (png.colourType == 3) {
        png.beforeData = paletteChunks(png.depth, random, transparency != Transparency::none);
    } else if (transparency != Transparency::none && (png.colourType == 0 || png.colourType == 2)) {
        QByteArray stored;
        for (int c = 0; c < png.channels(); ++c) {
            const std::uint16_t value = std::uint16_t(random() & top);
            // Adding top + 1 sets a bit just above the depth and leaves the low bits alone: at
            // depth 4 a value of 5 becomes 21 (0x15), whose low four bits are still 5. Sixteen
            // bits have no room above them, so there both kinds store the same value.
            const std::uint16_t beyond = png.depth == 16 ? value : std::uint16_t(value + top + 1);
            stored += bigEndianBytes(transparency == Transparency::beyondDepth ? beyond : value, 2);
            // The key keeps the value within the depth even when the chunk stores the larger one,
            // because samples in the rows can only hold the former.
            key.push_back(value);
        }
        // One 16-bit number per channel, as PNG lays out tRNS: two bytes for grey, six for RGB,
        // whatever the depth.
        png.beforeData = pngChunk("tRNS", stored);
    }
    // Comes last because the rows are made from the size, colour type and depth set above.
    png.filtered = filteredRows(png, random, key);
    return png;
}

TEST(PngDirect, EveryLayoutFilterAndTransparencyReadsAsLibpngReadsIt)
{
    // A fixed seed gives the same files on each run, so a failure can be repeated.
    std::mt19937 random(20261223);
    for (const Layout& layout : layouts) {
        for (const Transparency transparency :
            { Transparency::none, Transparency::inRange, Transparency::beyondDepth }) {
            // Below depth 8 most of these widths end a row inside a byte: at depth 1, width 8
            // fills one byte exactly while 13, 17, 33 and 65 leave bits over.
            for (const std::uint32_t width : { 1u, 2u, 3u, 5u, 7u, 8u, 13u, 17u, 33u, 65u }) {
                const PngFile png = layoutFile(layout, width, 9, transparency, random);
                const QByteArray bytes = png.bytes();
                const std::string name = "type " + std::to_string(layout.colourType) + ", depth "
                    + std::to_string(layout.depth) + ", width " + std::to_string(width)
                    + ", transparency " + std::to_string(int(transparency));
                EXPECT_TRUE(sameAsLibpng(bytes)) << name;
                // Filtered rows fit in the bitmap's own memory up to 24 bits a pixel.
                EXPECT_EQ(readDirectly(bytes), layout.depth * png.channels() <= 24) << name;
            }
        }
    }
}

// Long rows, for the SIMD loops' whole blocks: every filter after every other, each pair below
// two flat rows (over which Paeth restores as Sub does), and the last row alone.
TEST(PngDirect, LongRowsOfEveryPairOfFiltersReadAsLibpngReadsThem)
{
    std::mt19937 random(7);
    // Three, two and one bytes per pixel, the sizes the unfiltering test below covers too.
    for (const Layout& layout : { Layout { 2, 8 }, Layout { 4, 8 }, Layout { 0, 8 } }) {
        PngFile png;
        png.colourType = layout.colourType;
        // Rows of 3003, 2002 and 1001 bytes; none is a multiple of 16, so bytes remain after the
        // last whole block.
        png.width = 1001;
        for (int first = 0; first < 5; ++first)
            for (int second = 0; second < 5; ++second) {
                const char flat = char(random());
                // Four rows a round keep the tested pair on an even row and the odd one after it:
                // rows 2 and 3, then 6 and 7. A tested row whose filter is 0 is filled with the
                // flat byte as well.
                for (const int filter : { 0, 0, first, second }) {
                    png.filtered += char(filter);
                    for (qsizetype i = 0; i < png.rowBytes(); ++i)
                        png.filtered += filter == 0 ? flat : char(random());
                }
            }
        // The 25 pairs make 100 rows; this one makes the count odd, so reading by twos leaves it
        // over. Filter 4 is Paeth, which needs the row above.
        png.filtered += char(4) + QByteArray(png.rowBytes(), '\x11');
        // Each row takes one filter byte more than its pixels, so this gives 101. It has to be set
        // before bytes() writes the header.
        png.height = std::uint32_t(png.filtered.size() / (png.rowBytes() + 1));
        const QByteArray bytes = png.bytes();
        EXPECT_TRUE(readDirectly(bytes));
        EXPECT_TRUE(sameAsLibpng(bytes)) << "type " << layout.colourType;
    }
}

// --- unfiltering --------------------------------------------------------------------------

// A row buffer as the unfilter functions want it: slack on either side, 0xFF before.
struct RowBuffer {
    // The row itself starts as 0xFF too, not just the slack around it.
    explicit RowBuffer(std::size_t bytes)
        : storage(unfilterSlack + bytes + unfilterSlack, 0xFF)
    {
    }
    // Points past the leading slack, so code may step unfilterSlack bytes to either side of the
    // row and stay inside the storage.
    std::uint8_t* row() { return storage.data() + unfilterSlack; }
    std::vector<std::uint8_t> storage;
};

// The SIMD loops against the plain one, one row and two rows at a time, over every filter,
// pixel size and length, the bytes above either random or repeating one pixel apart.
TEST(PngUnfilter, SimdRestoresAsThePlainLoop)
{
    std::mt19937 random(13);
    for (int bpp = 1; bpp <= 3; ++bpp)
        for (std::size_t n = std::size_t(bpp); n <= 100; n += std::size_t(bpp))
            for (int first = 0; first < 5; ++first)
                for (int second = 0; second < 5; ++second) {
                    RowBuffer prior(n), a(n), b(n), plainA(n), plainB(n);
                    // Both filtered rows lie end to end as in a decompressed stream, each led by
                    // its filter byte, so the second starts at n + 1.
                    std::vector<std::uint8_t> rows(2 * (n + 1));
                    for (std::uint8_t& v : rows)
                        v = std::uint8_t(random());
                    // Set after the random fill, which would otherwise leave filter bytes outside
                    // 0 to 4.
                    rows[0] = std::uint8_t(first);
                    rows[n + 1] = std::uint8_t(second);
                    const bool flat = random() % 2;
                    // When flat, the first pixel is random and each later byte copies the one bpp
                    // before it: with bpp 3 the row reads r, g, b, r, g, b.
                    for (std::size_t i = 0; i < n; ++i)
                        prior.row()[i] = flat && i >= std::size_t(bpp)
                            ? prior.row()[i - std::size_t(bpp)]
                            : std::uint8_t(random());
                    // Takes pointers to the filter bytes themselves, whereas unfilterRowPlainly is
                    // handed the filter and the data after it separately.
                    ASSERT_TRUE(unfilterTwoRows(
                        rows.data(), rows.data() + n + 1, prior.row(), a.row(), b.row(), n, bpp));
                    ASSERT_TRUE(unfilterRowPlainly(
                        rows[0], rows.data() + 1, prior.row(), plainA.row(), n, bpp));
                    // The row above is the plain loop's own result, not a.row(), so the reference
                    // owes nothing to the code under test.
                    ASSERT_TRUE(unfilterRowPlainly(
                        rows[n + 1], rows.data() + n + 2, plainA.row(), plainB.row(), n, bpp));
                    // Compares the n bytes of the row alone; what a loop writes into the slack
                    // does not count.
                    const auto same = [&](RowBuffer& x, RowBuffer& y) {
                        return std::equal(x.row(), x.row() + n, y.row());
                    };
                    EXPECT_TRUE(same(a, plainA) && same(b, plainB))
                        << "bpp " << bpp << ", " << n << " bytes, filters " << first << " and "
                        << second << (flat ? " under a flat row" : "");
                }
    std::uint8_t filtered[4] = {};
    RowBuffer prior(4), out(4);
    // PNG defines filters 0 to 4, so 5 is the first value that must be refused.
    EXPECT_FALSE(unfilterRow(5, filtered, prior.row(), out.row(), 4, 1));
}

// --- files the direct path must not misjudge ------------------------------------------------

PngFile plainFile(std::mt19937& random, int colourType = 2, int depth = 8)
{
    // The undamaged picture the damage tables start from. As RGB at depth 8 a row is 99 bytes and
    // its filter byte, so nine rows make 900 bytes.
    PngFile png;
    png.width = 33;
    png.height = 9;
    png.colourType = colourType;
    png.depth = depth;
    // Small enough to spread the stream over several IDAT chunks; the cases that look for a second
    // IDAT depend on it.
    png.chunkBytes = 100;
    if (colourType == 3)
        png.beforeData = paletteChunks(depth, random, false);
    png.filtered = filteredRows(png, random);
    return png;
}

// The stream with its Adler-32 damaged, cut, or followed by bytes that are not part of it.
QByteArray damagedStream(const PngFile& png, int kind)
{
    // A zlib stream ends in its four-byte Adler-32. Kind 0 flips a bit of its last byte; kind 1
    // drops it whole along with the six bytes of compressed data before it; any other kind appends
    // five bytes.
    QByteArray stream = png.stream();
    switch (kind) {
    case 0:
        stream[stream.size() - 1] = char(stream.back() ^ 1);
        return stream;
    case 1:
        return stream.left(stream.size() - 10);
    default:
        return stream + "extra";
    }
}

// The stream with another zlib header: method and window, and the flags' top bits (level and
// preset dictionary), its check bits mended.
QByteArray withHeader(QByteArray stream, std::uint8_t method, std::uint8_t flags)
{
    stream[0] = char(method);
    // zlib requires method * 256 + flags to divide by 31. For 0x18 and 0x80 that is 6272,
    // remainder 10, so 21 is added and the flags become 0x95. The outer remainder turns 31 into 0
    // when nothing is missing. The flags passed in must have their low five bits clear, or the OR
    // would not add.
    stream[1] = char(flags | (31 - (method * 256 + flags) % 31) % 31);
    return stream;
}

// A 512-byte window.
QByteArray smallWindow(const QByteArray& stream) { return withHeader(stream, 0x18, 0x80); }

struct Damage {
    const char* name;
    // May change the picture's fields before writing it out, or write it out and change the bytes;
    // returns the whole file.
    std::function<QByteArray(PngFile&, std::mt19937&)> file;
};

const Damage damages[] = {
    { "crc_of_a_middle_data_chunk",
        [](PngFile& png, std::mt19937&) {
            QByteArray bytes = png.bytes();
            // The second IDAT is a full chunk of 100 bytes, so skipping its four-letter name and
            // its data lands on the first byte of its CRC.
            const qsizetype at = bytes.indexOf("IDAT", bytes.indexOf("IDAT") + 1);
            bytes[at + 4 + 100] = char(bytes[at + 4 + 100] ^ 1);
            return bytes;
        } },
    { "crc_of_the_last_data_chunk",
        [](PngFile& png, std::mt19937&) {
            QByteArray bytes = png.bytes();
            // Back over the four length bytes of IEND and the four CRC bytes of the chunk before
            // it, to the first of those.
            const qsizetype crc = bytes.lastIndexOf("IEND") - 8;
            bytes[crc] = char(bytes[crc] ^ 1);
            return bytes;
        } },
    { "adler32", [](PngFile& png, std::mt19937&) { return png.bytes(damagedStream(png, 0)); } },
    { "stream_cut_short",
        [](PngFile& png, std::mt19937&) { return png.bytes(damagedStream(png, 1)); } },
    { "bytes_after_the_stream",
        [](PngFile& png, std::mt19937&) { return png.bytes(damagedStream(png, 2)); } },
    { "data_chunk_after_the_stream",
        [](PngFile& png, std::mt19937&) {
            png.afterData = pngChunk("IDAT", "more") + png.afterData;
            return png.bytes();
        } },
    { "damaged_data_chunk_after_the_stream",
        [](PngFile& png, std::mt19937&) {
            png.afterData = pngChunk("IDAT", "more", true) + png.afterData;
            return png.bytes();
        } },
    { "one_byte_data_chunks",
        [](PngFile& png, std::mt19937&) {
            png.chunkBytes = 1;
            return png.bytes();
        } },
    { "empty_data_chunks_between",
        [](PngFile& png, std::mt19937&) {
            const QByteArray bytes = png.bytes();
            // A chunk starts with its length, four bytes before its name, so new chunks must go in
            // there.
            const qsizetype second = bytes.indexOf("IDAT", bytes.indexOf("IDAT") + 1) - 4;
            return bytes.left(second) + pngChunk("IDAT", {}) + pngChunk("IDAT", {})
                + bytes.mid(second);
        } },
    { "a_row_too_many",
        [](PngFile& png, std::mt19937&) {
            // Repeats the first row while the header still says nine.
            png.filtered += png.filtered.left(png.rowBytes() + 1);
            return png.bytes();
        } },
    { "a_row_too_few",
        [](PngFile& png, std::mt19937&) {
            png.filtered.chop(png.rowBytes() + 1);
            return png.bytes();
        } },
    { "filter_byte_5",
        [](PngFile& png, std::mt19937&) {
            // The filter byte of the fourth row, at offset 300; the rows before it are valid.
            png.filtered[3 * (png.rowBytes() + 1)] = 5;
            return png.bytes();
        } },
    { "unknown_critical_chunk",
        [](PngFile& png, std::mt19937&) {
            // A capital first letter marks a chunk as critical: a reader that does not know it may
            // not skip it.
            png.beforeData += pngChunk("ABCD", "x");
            return png.bytes();
        } },
    { "ancillary_chunks_one_damaged",
        [](PngFile& png, std::mt19937&) {
            // The length is passed because the text contains a zero byte, at which a plain literal
            // would end.
            png.beforeData += pngChunk("tEXt", QByteArray("Comment\0hi", 10), true)
                + pngChunk("zzZz", QByteArray(5000, 'z'));
            return png.bytes();
        } },
    { "chunk_name_not_letters",
        [](PngFile& png, std::mt19937&) {
            png.beforeData += pngChunk("te5t", "x");
            return png.bytes();
        } },
    { "ancillary_chunk_of_libpngs_longest",
        [](PngFile& png, std::mt19937&) {
            // This case and the next stand on either side of libpng's default limit for a chunk,
            // 8000000 bytes.
            png.beforeData += pngChunk("zzZz", QByteArray(8000000, 'z'));
            return png.bytes();
        } },
    { "ancillary_chunk_longer_than_libpng_allows",
        [](PngFile& png, std::mt19937&) {
            png.beforeData += pngChunk("zzZz", QByteArray(8000001, 'z'));
            return png.bytes();
        } },
    { "ancillary_chunk_before_the_header",
        [](PngFile& png, std::mt19937&) {
            const QByteArray bytes = png.bytes();
            return bytes.left(8) + pngChunk("tEXt", QByteArray("a\0b", 3)) + bytes.mid(8);
        } },
    { "end_before_the_data",
        [](PngFile& png, std::mt19937&) {
            png.beforeData += pngChunk("IEND", {});
            return png.bytes();
        } },
    { "second_header",
        [](PngFile& png, std::mt19937&) {
            png.beforeData += pngChunk("IHDR", png.header());
            return png.bytes();
        } },
    { "damaged_header_crc",
        [](PngFile& png, std::mt19937&) {
            QByteArray bytes = png.bytes();
            // The signature takes 8 bytes, the header chunk's length and name 8 and its data 13,
            // so its CRC starts at 29.
            bytes[29] = char(bytes[29] ^ 1);
            return bytes;
        } },
    { "chunk_between_data_chunks",
        [](PngFile& png, std::mt19937&) {
            const QByteArray bytes = png.bytes();
            const qsizetype second = bytes.indexOf("IDAT", bytes.indexOf("IDAT") + 1) - 4;
            // PNG wants the IDAT chunks to follow one another without a break.
            return bytes.left(second) + pngChunk("tEXt", QByteArray("a\0b", 3)) + bytes.mid(second);
        } },
    { "no_end_chunk",
        [](PngFile& png, std::mt19937&) {
            png.afterData.clear();
            return png.bytes();
        } },
    { "garbage_after_the_data",
        [](PngFile& png, std::mt19937&) {
            // Reads as a chunk of length 5 whose name is four control bytes; the 7 bytes left are
            // fewer than the 9 its data and CRC would need.
            png.afterData = QByteArray("\0\0\0\x05\x01\x02\x03\x04garbage", 15);
            return png.bytes();
        } },
    { "window_too_small_for_the_distances",
        [](PngFile& png, std::mt19937&) {
            // 700 bytes are seven whole rows, so the copy begins on a filter byte and the picture
            // becomes 14 rows high. A match 700 bytes back reaches beyond the 512 bytes the header
            // then declares.
            png.filtered = png.filtered.left(700).repeated(2); // matches 700 bytes back
            png.height = std::uint32_t(png.filtered.size() / (png.rowBytes() + 1));
            png.filtered.truncate(qsizetype(png.height) * (png.rowBytes() + 1));
            return png.bytes(smallWindow(png.stream()));
        } },
    { "small_window_holding_everything",
        [](PngFile& png, std::mt19937&) {
            png.height = 4;
            // Four rows are 400 bytes, so no match can reach back further than the 512-byte
            // window.
            png.filtered.truncate(4 * (png.rowBytes() + 1));
            return png.bytes(smallWindow(png.stream()));
        } },
    { "interlaced",
        [](PngFile& png, std::mt19937& random) {
            png.interlace = 1;
            png.filtered.clear();
            // Adam7's seven passes of a 33 x 9 picture, as filtered rows of their own widths.
            const int passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 },
                { 2, 0, 4, 4 }, { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
            for (const auto& p : passes) {
                // Each pass gives first column, first row, column step and row step; the sizes
                // round up. The first pass is (33 + 7) / 8 = 5 wide and (9 + 7) / 8 = 2 high, the
                // third 9 wide and 1 high.
                const int w = (33 - p[0] + p[2] - 1) / p[2], h = (9 - p[1] + p[3] - 1) / p[3];
                for (int y = 0; y < h && w > 0; ++y) {
                    png.filtered += char(random() % 5);
                    for (int i = 0; i < 3 * w; ++i)
                        png.filtered += char(random());
                }
            }
            return png.bytes();
        } },
    { "compression_method_1",
        [](PngFile& png, std::mt19937&) {
            QByteArray header = png.header();
            // Byte 10 of the header is the compression method, after width, height, depth and
            // colour type. The chunk is built anew so that its CRC matches, and mid(33) skips the
            // old one.
            header[10] = 1;
            const QByteArray bytes = png.bytes();
            return bytes.left(8) + pngChunk("IHDR", header) + bytes.mid(33);
        } },
    { "wider_than_libpng_allows",
        [](PngFile& png, std::mt19937&) {
            // One more than libpng's default limit of a million. The rows keep their 33 pixels
            // here and in the next case; just the header changes.
            png.width = 1000001;
            return png.bytes();
        } },
    { "wider_than_pictures_may_be",
        [](PngFile& png, std::mt19937&) {
            png.width = 65536;
            return png.bytes();
        } },
    { "higher_than_the_file_can_hold",
        [](PngFile& png, std::mt19937&) {
            // The header asks for 6000000 bytes of rows where the stream holds 900.
            png.height = 60000;
            return png.bytes();
        } },
    { "damaged_signature",
        [](PngFile& png, std::mt19937&) {
            QByteArray bytes = png.bytes();
            // Replaces the carriage return of the signature's line ending, much as a text-mode
            // transfer would.
            bytes[4] = '\n';
            return bytes;
        } },
    { "preset_dictionary",
        [](PngFile& png, std::mt19937&) {
            // The flag 0x20 announces a preset dictionary, which PNG does not allow; with the
            // check bits the flags become 0xBB.
            return png.bytes(withHeader(png.stream(), 0x78, 0xA0));
        } },
};

class PngDamaged : public ::testing::TestWithParam<Damage> { };

TEST_P(PngDamaged, ReadsAsLibpngReadsIt)
{
    std::mt19937 random(5);
    // Made afresh for each case, since the damage may change it.
    PngFile png = plainFile(random);
    const QByteArray bytes = GetParam().file(png, random);
    EXPECT_TRUE(sameAsLibpng(bytes));
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Files, PngDamaged, ::testing::ValuesIn(damages),
    [](const auto& info) { return std::string(info.param.name); });

struct ColourDamage {
    const char* name;
    int colourType;
    // Returns what stands between the header and the image data, replacing the palette plainFile()
    // made.
    QByteArray (*chunks)(std::mt19937&);
};

// The count is of bytes, not colours: callers multiply by 3 for a palette and pass the plain
// number for alphas.
QByteArray someColours(int entries, std::mt19937& random)
{
    QByteArray bytes;
    for (int i = 0; i < entries; ++i)
        bytes += char(random());
    return bytes;
}

const ColourDamage colourDamages[] = {
    { "palette_crc", 3,
        [](std::mt19937& r) { return pngChunk("PLTE", someColours(12 * 3, r), true); } },
    { "transparency_crc", 3,
        [](std::mt19937& r) {
            return pngChunk("PLTE", someColours(16 * 3, r))
                + pngChunk("tRNS", someColours(16, r), true);
        } },
    { "two_transparency_chunks", 3,
        [](std::mt19937& r) {
            return pngChunk("PLTE", someColours(16 * 3, r)) + pngChunk("tRNS", someColours(4, r))
                + pngChunk("tRNS", someColours(8, r));
        } },
    { "transparency_before_palette", 3,
        [](std::mt19937& r) {
            return pngChunk("tRNS", someColours(4, r)) + pngChunk("PLTE", someColours(16 * 3, r));
        } },
    { "more_alphas_than_colours", 3,
        [](std::mt19937& r) {
            // Nine alphas for eight colours: one more than there are entries to apply them to.
            return pngChunk("PLTE", someColours(8 * 3, r)) + pngChunk("tRNS", someColours(9, r));
        } },
    { "more_colours_than_the_depth_indexes", 3,
        [](std::mt19937& r) { return pngChunk("PLTE", someColours(40 * 3, r)); } },
    { "palette_not_whole_colours", 3,
        [](std::mt19937& r) { return pngChunk("PLTE", someColours(10, r)); } },
    { "two_palettes", 3,
        [](std::mt19937& r) {
            return pngChunk("PLTE", someColours(9, r)) + pngChunk("PLTE", someColours(9, r));
        } },
    { "no_palette", 3, [](std::mt19937&) { return QByteArray(); } },
    { "suggested_palette_in_rgb", 2,
        [](std::mt19937& r) { return pngChunk("PLTE", someColours(30, r)); } },
    { "palette_in_grey", 0, [](std::mt19937& r) { return pngChunk("PLTE", someColours(30, r)); } },
    { "transparency_of_the_wrong_length", 2,
        [](std::mt19937& r) { return pngChunk("tRNS", someColours(4, r)); } },
    { "transparency_with_an_alpha_channel", 6,
        [](std::mt19937& r) { return pngChunk("tRNS", someColours(6, r)); } },
    { "transparency_crc_in_grey", 0,
        [](std::mt19937&) { return pngChunk("tRNS", QByteArray("\0\x10", 2), true); } },
};

class PngColourChunks : public ::testing::TestWithParam<ColourDamage> { };

TEST_P(PngColourChunks, ReadAsLibpngReadsThem)
{
    std::mt19937 random(11);
    // Depth 4 gives palette files 16 indices, the number the cases are measured against: 16
    // colours fill it, 12 fall short and 40 exceed it.
    PngFile png = plainFile(random, GetParam().colourType, GetParam().colourType == 3 ? 4 : 8);
    // Assigned, not appended, so the no_palette case really has none. The rows are already made
    // and stay as they are.
    png.beforeData = GetParam().chunks(random);
    EXPECT_TRUE(sameAsLibpng(png.bytes()));
}

INSTANTIATE_TEST_SUITE_P(Files, PngColourChunks, ::testing::ValuesIn(colourDamages),
    [](const auto& info) { return std::string(info.param.name); });

// Every length a file can be cut to, for the layouts the direct path reads.
TEST(PngDirect, CutShortAtAnyLengthAsLibpng)
{
    std::mt19937 random(3);
    for (const Layout& layout : { Layout { 2, 8 }, Layout { 3, 2 }, Layout { 0, 16 } }) {
        PngFile png = plainFile(random, layout.colourType, layout.depth);
        // Short chunks put many lengths, names and CRCs in the file for a cut to fall into.
        png.chunkBytes = 64;
        const QByteArray whole = png.bytes();
        // Shows first that the uncut file takes the direct path, so the cuts below are made to a
        // file it reads.
        ASSERT_TRUE(readDirectly(whole));
        // Starts with an empty file and stops one byte short of the whole one.
        for (qsizetype length = 0; length < whole.size(); ++length)
            EXPECT_TRUE(sameAsLibpng(whole.left(length)))
                << "type " << layout.colourType << " cut to " << length << " of " << whole.size();
    }
}

} // namespace
