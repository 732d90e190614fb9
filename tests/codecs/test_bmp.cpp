// SPDX-License-Identifier: GPL-3.0-or-later
// Our BMP reader on hand-made files: run-length streams with every escape, bit fields, top-down
// rows, the OS/2 header, short palettes; and damaged headers, each refused with a reason.
#include "codec_support.h"
#include "picture_files.h"

#include <QTemporaryDir>

#include <vector>

namespace {

// Indices 0 to 3 give black, red, green and blue, written as 0xRRGGBB. A pixel byte of 1 in the
// 8-bit files below therefore means R, 2 means G and 3 means B.
const std::vector<std::uint32_t> fourColours { 0x000000, 0xFF0000, 0x00FF00, 0x0000FF };
// W is not in fourColours. Where a file uses that palette, a white pixel in the expected rows can
// only be one the run-length stream never wrote.
constexpr std::uint32_t W = 0xFFFFFF, R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, K = 0x000000;

struct HandMade {
    const char* name;
    BmpFile file;
    // Values are 0xRRGGBB without alpha, which the test adds. A positive height stores the bottom
    // row first, so these rows run in the opposite order to the pixel bytes above them.
    std::vector<std::vector<std::uint32_t>> rows; // expected, top row first
};

std::vector<HandMade> handMadeFiles()
{
    std::vector<HandMade> cases;
    {
        BmpFile f;
        f.width = 6;
        f.height = 4;
        f.bits = 8;
        f.compression = 1;
        f.palette = fourColours;
        // The delta starts at column 2 of the second row from the bottom and lands at column 4 of
        // the third. The four pixels left in the second row and the first four of the third are
        // never written and stay white. The last run asks for 8 pixels in a row of 6, and the
        // extra two must not spill over.
        f.pixels = bytesOf({
            3, 1, 0, 3, 2, 3, 2, 0, 0, 0, // bottom row: run of 3, odd absolute run and its pad
            2, 3, 0, 2, 2, 1, // 2 blue, then a delta: 2 right, 1 up
            2, 1, 0, 0, // 2 red, end of line
            8, 2, 0, 1, // a run longer than the row is clipped; end of bitmap
        });
        cases.push_back({ "rle8_runs_absolute_delta_clip", f,
            { { G, G, G, G, G, G }, { W, W, W, W, R, R }, { B, B, W, W, W, W },
                { R, R, R, G, B, G } } });
    }
    {
        BmpFile f;
        f.width = 5;
        f.height = 3;
        f.bits = 4;
        f.compression = 2;
        f.palette = fourColours;
        // A run takes its two nibbles in turn, so 5 times 0x12 gives R G R G R. In the absolute
        // run the nibbles 3 1 2 3 1 give B R G B R; the low nibble of 0x10 is left over, and the
        // zero after it is padding.
        f.pixels = bytesOf({
            5,
            0x12,
            0,
            0, // alternating nibbles
            0,
            5,
            0x31,
            0x23,
            0x10,
            0, // absolute run of 5: 3 bytes padded to 4
            0,
            0, // the top row is left out entirely
            0,
            1,
        });
        cases.push_back({ "rle4_nibbles_absolute_pad_skipped_row", f,
            { { W, W, W, W, W }, { B, R, G, B, R }, { R, G, R, G, R } } });
    }
    {
        BmpFile f;
        f.width = 3;
        f.bits = 16;
        f.compression = 3;
        f.masks = { 0xF800, 0x07E0, 0x001F };
        // Pixels are little-endian words. The third is 0x8410: red 16 of 31, green 32 of 63, blue
        // 16 of 31. Widened to 8 bits these become 132, 130 and 132, hence 0x848284. The last two
        // bytes pad the row from 6 to 8.
        f.pixels = bytesOf({ 0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84, 0, 0 });
        cases.push_back({ "bitfields_565", f, { { R, G, 0x848284 } } });
    }
    {
        BmpFile f;
        f.width = 2;
        f.bits = 16;
        // The words are 0x7C00 and 0x001F. Read as 565, the first would not be pure red, so this
        // case tells the two layouts apart.
        f.pixels = bytesOf({ 0x00, 0x7C, 0x1F, 0x00 }); // 555 without masks
        cases.push_back({ "rgb_555_default", f, { { R, B } } });
    }
    {
        BmpFile f;
        f.width = 2;
        // A negative height means the first stored row is the top one. Bytes go blue, green, red,
        // so 0, 0, 255 is R, and each row of 6 bytes is padded to 8.
        f.height = -2;
        f.pixels = bytesOf({ 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0 });
        cases.push_back({ "top_down_24", f, { { R, G }, { B, K } } });
    }
    {
        BmpFile f;
        // Palette entries after this 12-byte header take three bytes, not four. A reader stepping
        // by four would get index 1 and all later colours wrong.
        f.headerSize = 12;
        f.width = 3;
        f.height = 2;
        f.bits = 8;
        f.palette = fourColours;
        f.pixels = bytesOf({ 1, 2, 3, 0, 3, 3, 0, 0 });
        cases.push_back({ "os2_core_header_3_byte_palette", f, { { B, B, K }, { R, G, B } } });
    }
    {
        BmpFile f;
        f.width = 9;
        f.bits = 1;
        f.palette = { 0x112233, 0xFFEEDD };
        // The highest bit is the leftmost pixel. The ninth pixel is the top bit of the second
        // byte, and the rest of the four-byte row is padding.
        f.pixels = bytesOf({ 0b10110001, 0b10000000, 0, 0 });
        const std::uint32_t a = 0x112233, b = 0xFFEEDD;
        cases.push_back({ "one_bit_across_bytes", f, { { b, a, b, b, a, a, a, b, b } } });
    }
    {
        BmpFile f;
        f.width = 3;
        f.bits = 4;
        // Four bits could address 16 colours, but only two are stored, so the reader has to check
        // each index against the real palette size.
        f.coloursUsed = 2;
        f.palette = { 0x00FF00, 0x0000FF };
        f.pixels = bytesOf({ 0x01, 0x70, 0, 0 }); // index 7 lies past the palette: black
        cases.push_back({ "four_bit_short_palette", f, { { G, B, K } } });
    }
    {
        BmpFile f;
        f.headerSize = 124;
        f.width = 3;
        f.bits = 32;
        f.compression = 3;
        f.masks = { 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000 };
        // Each pixel is red with alpha 0, 255 or 128. Over white, the last keeps red at 255 and
        // lets through 255 - 128 = 127 of green and blue, which is 0xFF7F7F.
        f.pixels = bytesOf({ 0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 128 });
        cases.push_back({ "v5_alpha_over_white", f, { { W, R, 0xFF7F7F } } });
    }
    {
        BmpFile f;
        f.headerSize = 108;
        f.width = 2;
        f.bits = 32;
        f.compression = 3;
        f.masks = { 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000 };
        // Both pixels have alpha 0. Taken literally the picture would be plain white; since no
        // pixel has any alpha, it is taken as opaque. In the case before, one pixel with alpha was
        // enough to make zero mean transparent.
        f.pixels = bytesOf({ 255, 0, 0, 0, 0, 255, 0, 0 });
        cases.push_back({ "v4_alpha_all_zero_means_opaque", f, { { B, G } } });
    }
    {
        BmpFile f;
        f.width = 2;
        f.bits = 32;
        // There are no masks here, so the fourth byte is not alpha. The 7 matters: with zeros
        // alone, the rule for all-zero alpha would give the same result.
        f.pixels = bytesOf({ 255, 0, 0, 0, 0, 0, 255, 7 });
        cases.push_back({ "rgb_32_fourth_byte_ignored", f, { { B, R } } });
    }
    {
        BmpFile f; // the widest row allowed, left to the end-of-bitmap mark at once
        // One more pixel is refused as too large; see rle8_65536_wide among the damaged files.
        f.width = 65535;
        f.bits = 8;
        f.compression = 1;
        f.palette = fourColours;
        f.pixels = bytesOf({ 2, 1, 0, 1 });
        std::vector<std::uint32_t> row(65535, W);
        row[0] = row[1] = R;
        cases.push_back({ "rle8_end_of_bitmap_leaves_65535_wide_row_white", f, { row } });
    }
    return cases;
}

class CodecBmpHandMade : public ::testing::TestWithParam<HandMade> { };

TEST_P(CodecBmpHandMade, DecodesToTheExpectedPixels)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("f.bmp");
    writeBytes(path, GetParam().file.bytes());
    const auto decoded = decodeWithOurs(path);
    // Must be an assertion that stops the test, because the result is dereferenced below.
    ASSERT_TRUE(decoded);
    const auto& rows = GetParam().rows;
    auto expected = std::make_unique<TBitmap>();
    expected->SetSize(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < expected->Height(); ++y)
        for (int x = 0; x < expected->Width(); ++x)
            reinterpret_cast<std::uint32_t*>(expected->ScanLine(y))[x] = 0xFF000000u | rows[y][x];
    EXPECT_TRUE(CompareBitmaps(*decoded, *expected, 0, GetParam().name));
}

// The case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, CodecBmpHandMade, ::testing::ValuesIn(handMadeFiles()),
    [](const auto& info) { return std::string(info.param.name); });

// Bottom row: a run of four R. Top row: an absolute run of R G B K, even in length and so without
// a pad. Each row ends with its own mark, and the end-of-bitmap mark closes the 14 bytes.
BmpFile validRle8()
{
    BmpFile f;
    f.width = 4;
    f.height = 2;
    f.bits = 8;
    f.compression = 1;
    f.palette = fourColours;
    f.pixels = bytesOf({ 4, 1, 0, 0, 0, 4, 1, 2, 3, 0, 0, 0, 0, 1 });
    return f;
}

// 16 colours, counted in the header and all there, then 4 x 2 pixels of 8 bits.
BmpFile palette8()
{
    BmpFile f;
    f.width = 4;
    f.height = 2;
    f.bits = 8;
    for (std::uint32_t i = 0; i < 16; ++i)
        f.palette.push_back(i * 0x0F0F0F);
    f.pixels = bytesOf({ 1, 2, 3, 4, 5, 6, 7, 8 });
    // The pixels start at byte 118, right after the palette. The cases below subtract from this
    // value to move the start back into the palette.
    f.dataOffset = 14 + 40 + 16 * 4;
    return f;
}

// Three pixels take 9 bytes, padded to 12, so two rows fill exactly 24. The last three bytes of
// the file are padding.
BmpFile valid24()
{
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.pixels = QByteArray(24, '\x40');
    return f;
}

struct Damaged {
    const char* name;
    // Called inside the test body, so large files are built only when needed and an expectation in
    // a builder counts against the running test.
    std::function<QByteArray()> bytes;
    RaisedError error;
};

// Our own reader's refusals carry no detail: the kind is what the user learns.
const RaisedError damage { ErrorKind::Damaged, "" };
const RaisedError unsupported { ErrorKind::Unsupported, "" };

// Each call builds a fresh base, so one case cannot spoil another. Both arguments are captured by
// value because the returned function outlives this call.
template <typename Change> std::function<QByteArray()> changed(BmpFile (*base)(), Change change)
{
    return [base, change] {
        BmpFile f = base();
        change(f);
        return f.bytes();
    };
}

// The entries copy damage and unsupported while this array is initialised, so both must stay
// defined above it.
const Damaged damagedFiles[] = {
    { "empty", [] { return QByteArray(); }, { ErrorKind::EmptyFile, "" } },
    { "not_a_bmp_signature",
        [] { return QByteArray("\x89PNX\r\n\x1a\n0000000000000000000000", 30); },
        { ErrorKind::WrongFormat, "BMP" } },
    { "header_size_41", changed(valid24, [](BmpFile& f) { f.headerSize = 41; }),
        { ErrorKind::Unsupported, "" } },
    { "header_past_end", [] { return valid24().bytes().left(30); }, damage },
    { "planes_2", changed(valid24, [](BmpFile& f) { f.planes = 2; }), damage },
    { "bits_7", changed(valid24, [](BmpFile& f) { f.bits = 7; }), unsupported },
    { "jpeg_compression", changed(valid24, [](BmpFile& f) { f.compression = 4; }), unsupported },
    { "rle8_with_24_bits", changed(valid24, [](BmpFile& f) { f.compression = 1; }), unsupported },
    { "core_header_16_bits",
        changed(valid24,
            [](BmpFile& f) {
                f.headerSize = 12;
                f.bits = 16;
            }),
        damage },
    { "top_down_rle", changed(validRle8, [](BmpFile& f) { f.height = -2; }), damage },
    { "width_0", changed(valid24, [](BmpFile& f) { f.width = 0; }), damage },
    { "width_negative", changed(valid24, [](BmpFile& f) { f.width = -3; }), damage },
    { "height_0", changed(valid24, [](BmpFile& f) { f.height = 0; }), damage },
    { "height_int_min", changed(valid24, [](BmpFile& f) { f.height = INT32_MIN; }),
        { ErrorKind::TooLarge, "3 × 2147483648" } },
    { "huge_claim",
        changed(valid24,
            [](BmpFile& f) {
                // The file holds only 24 pixel bytes, yet the size is the reason expected, so the
                // limit has to be checked before the data is found short. The product, 4900000000,
                // does not fit in 32 bits.
                f.width = 70000;
                f.height = 70000;
            }),
        { ErrorKind::TooLarge, "70000 × 70000" } },
    { "huge_claim_wide",
        changed(valid24,
            [](BmpFile& f) {
                f.width = INT32_MAX;
                f.height = 1;
            }),
        { ErrorKind::TooLarge, "2147483647 × 1" } },
    { "rle8_200000000_wide_in_64_bytes",
        [] {
            BmpFile f;
            f.width = 200000000;
            f.bits = 8;
            f.compression = 1;
            f.palette = { K, W };
            f.pixels = bytesOf({ 0, 1 });
            // The 64 bytes are 14 + 40 for the headers, 8 for two colours and 2 for the stream.
            // Run-length data gives no lower bound on file size, so only the limit on the sides
            // can refuse this claim.
            EXPECT_EQ(f.bytes().size(), 64);
            return f.bytes();
        },
        { ErrorKind::TooLarge, "200000000 × 1" } },
    { "rle8_65536_wide", changed(validRle8, [](BmpFile& f) { f.width = 65536; }),
        { ErrorKind::TooLarge, "65536 × 2" } },
    { "uncompressed_65536_high",
        changed(valid24,
            [](BmpFile& f) {
                f.width = 1;
                f.height = 65536;
                // A row is 3 bytes padded to 4, and all 65536 rows are present. Nothing but the
                // height is left to refuse.
                f.pixels = QByteArray(65536 * 4, '\x40');
            }),
        { ErrorKind::TooLarge, "1 × 65536" } },
    { "big_claim_small_file",
        changed(valid24,
            [](BmpFile& f) {
                // Both sides are within the limit, but 16000 rows of 48000 bytes need 768000000
                // bytes and the file has 24. This one is damage, not too large.
                f.width = 16000;
                f.height = 16000;
            }),
        damage },
    { "rows_cut_short", [] { return valid24().bytes().chopped(10); }, damage },
    { "data_offset_past_end", changed(valid24, [](BmpFile& f) { f.dataOffset = 500; }), damage },
    { "data_offset_inside_header", changed(valid24, [](BmpFile& f) { f.dataOffset = 20; }),
        damage },
    // Pixels that start inside the headers' masks or the palette would read palette bytes as
    // pixels against a palette cut short: damage, not a picture of black.
    { "data_offset_inside_masks",
        changed(valid24,
            [](BmpFile& f) {
                f.bits = 16;
                f.compression = 3;
                f.masks = { 0xF800, 0x07E0, 0x1F };
                // Byte 58 is just after the first of three four-byte masks, which end at 66.
                f.dataOffset = 14 + 40 + 4;
            }),
        damage },
    { "data_offset_inside_counted_palette",
        changed(palette8, [](BmpFile& f) { f.dataOffset -= 4 * 8; }), damage },
    { "data_offset_inside_implied_palette",
        changed(palette8,
            [](BmpFile& f) {
                f.bits = 4;
                f.coloursUsed = 0; // all 16
                // Four bits imply 16 colours, ending at 118; the pixels now start at 110, two
                // colours early.
                f.dataOffset -= 4 * 2;
            }),
        damage },
    { "palette_shorter_than_implied",
        changed(palette8,
            [](BmpFile& f) {
                // 256 colours would end at 14 + 40 + 1024 = 1078, far beyond the pixel start at
                // 118.
                f.coloursUsed = 0; // all 256, of which 16 are there
            }),
        damage },
    { "masks_missing",
        changed(valid24,
            [](BmpFile& f) {
                f.bits = 16;
                f.compression = 3;
                // Cleared so that pixel bytes cannot be read as the masks.
                f.pixels.clear();
            }),
        damage },
    { "mask_zero",
        changed(valid24,
            [](BmpFile& f) {
                f.bits = 16;
                f.compression = 3;
                f.masks = { 0xF800, 0, 0x1F };
            }),
        damage },
    { "masks_overlap",
        changed(valid24,
            [](BmpFile& f) {
                f.bits = 16;
                f.compression = 3;
                // Red and green share bit 11.
                f.masks = { 0xF800, 0x0FE0, 0x1F };
            }),
        damage },
    { "mask_with_gap",
        changed(valid24,
            [](BmpFile& f) {
                f.bits = 16;
                f.compression = 3;
                // Green has bits 5 to 8 and 10, but not 9.
                f.masks = { 0xF000, 0x05E0, 0x1F };
            }),
        damage },
    { "mask_wider_than_pixel",
        changed(valid24,
            [](BmpFile& f) {
                f.bits = 16;
                f.compression = 3;
                // Red lies in bits 16 to 19, outside a 16-bit pixel.
                f.masks = { 0xF0000, 0x07E0, 0x1F };
            }),
        damage },
    { "v2_header_alpha_fields_at_end_of_file",
        changed(valid24,
            [](BmpFile& f) {
                f.headerSize = 52;
                f.bits = 32;
                f.compression = 6;
                f.masks = { 0xFF0000, 0xFF00, 0xFF };
                f.pixels.clear();
            }),
        damage },
    { "rle_without_end", [] { return validRle8().bytes().chopped(6); }, damage },
    { "rle_absolute_past_end",
        changed(validRle8,
            [](BmpFile& f) {
                // Announces 200 literal pixels and supplies two.
                f.pixels = bytesOf({ 0, 200, 1, 2 });
            }),
        damage },
    { "rle_delta_past_end",
        changed(validRle8,
            [](BmpFile& f) {
                // The delta has its step to the right but ends before the step up.
                f.pixels = bytesOf({ 0, 2, 5 });
            }),
        damage },
};

class CodecBmpDamaged : public ::testing::TestWithParam<Damaged> { };

TEST_P(CodecBmpDamaged, IsRefusedWithItsReason)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("damaged.bmp");
    writeBytes(path, GetParam().bytes());
    TPicture picture;
    EXPECT_EQ(platformErrorOf([&] { picture.LoadFromFile(path); }), GetParam().error);
    // A refused file must not leave a half-loaded picture behind.
    EXPECT_EQ(picture.Width(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, CodecBmpDamaged, ::testing::ValuesIn(damagedFiles),
    [](const auto& info) { return std::string(info.param.name); });

// The file the offset cases spoil opens with all its colours.
TEST(CodecBmpPalette, TheCountedPaletteBeforeThePixelsGivesTheirColours)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("palette.bmp");
    writeBytes(path, palette8().bytes());
    const auto decoded = decodeWithOurs(path);
    ASSERT_TRUE(decoded);
    const auto c = [](std::uint32_t i) { return i * 0x0F0F0F; };
    // The bytes 1 to 4 come first in the file and so form the bottom row.
    EXPECT_TRUE(CompareBitmaps(
        *decoded, *BitmapFromRows({ { c(5), c(6), c(7), c(8) }, { c(1), c(2), c(3), c(4) } })));
}

// Every prefix of a file is refused, except those that only lose what follows the last pixel.
TEST(CodecBmpTruncated, EveryShorterPrefixIsRefused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("cut.bmp");
    struct Base {
        const char* name;
        QByteArray bytes;
        int optionalTail; // final row padding, or the end-of-bitmap mark after a full last row
    };
    // This local hides the function of the same name for the rest of the test. Five pixels are
    // padded to 8 bytes, so three rows make 24 and the file ends in three bytes of padding.
    BmpFile palette8;
    palette8.width = 5;
    palette8.height = 3;
    palette8.bits = 8;
    palette8.palette = fourColours;
    palette8.pixels = QByteArray(24, '\x02');
    const Base bases[] = {
        { "24-bit", valid24().bytes(), 3 },
        { "8-bit", palette8.bytes(), 3 },
        { "rle8", validRle8().bytes(), 2 },
        { "os2",
            [] {
                BmpFile f = valid24();
                f.headerSize = 12;
                return f.bytes();
            }(),
            3 },
    };
    for (const Base& base : bases) {
        for (qsizetype length = 0; length < base.bytes.size(); ++length) {
            const auto error = openError(path, base.bytes.left(length));
            // Losing up to optionalTail bytes may be accepted or refused. In the 24-bit file,
            // losing three bytes costs only padding, while a fourth would take part of the last
            // pixel.
            if (length < base.bytes.size() - base.optionalTail) {
                EXPECT_TRUE(error) << base.name << " cut to " << length << " bytes was accepted";
            }
            if (length == 0) {
                EXPECT_EQ(error, (RaisedError { ErrorKind::EmptyFile, "" })) << base.name;
            } else if (error) {
                // This also covers cuts within the signature: a file of one byte is damaged, not
                // of the wrong format. A refusal within the optional tail must give the same kind.
                EXPECT_EQ(error->kind, ErrorKind::Damaged) << base.name << " cut to " << length;
            }
        }
    }
}

} // namespace
