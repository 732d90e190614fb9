// SPDX-License-Identifier: GPL-3.0-or-later
// The EXIF reader: the orientation tag in either byte order, with or without the "Exif\0\0"
// prefix, and every kind of damage read as "as stored", never past the block.
#include "exif_blocks.h"
#include "platform_exif.h"

#include <gtest/gtest.h>

#include <string>

namespace {

PictureOrientation orientationOf(const QByteArray& block)
{
    // A copy of exactly the block's size, so the sanitizers catch a read past its end.
    const std::vector<std::uint8_t> bytes(block.begin(), block.end());
    return exifOrientation(ByteSpan(bytes.data(), bytes.size()));
}

struct ValidCase {
    int value;
    PictureOrientation orientation;
};

const ValidCase validCases[] = {
    { 1, PictureOrientation::AsStored },
    { 2, PictureOrientation::MirrorLeftRight },
    { 3, PictureOrientation::Turn180 },
    { 4, PictureOrientation::MirrorTopBottom },
    { 5, PictureOrientation::Transpose },
    { 6, PictureOrientation::TurnClockwise },
    { 7, PictureOrientation::Transverse },
    { 8, PictureOrientation::TurnAnticlockwise },
};

class CodecExifValues : public ::testing::TestWithParam<ValidCase> { };

TEST_P(CodecExifValues, ReadInEitherByteOrderWithOrWithoutPrefix)
{
    const ValidCase& c = GetParam();
    for (const bool bigEndian : { false, true }) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        const QByteArray block = exifWithOrientation(c.value, bigEndian);
        EXPECT_EQ(orientationOf(block), c.orientation);
        EXPECT_EQ(orientationOf(block.mid(6)), c.orientation) << "without Exif\\0\\0";
    }
}

INSTANTIATE_TEST_SUITE_P(Tag, CodecExifValues, ::testing::ValuesIn(validCases),
    [](const auto& info) { return "value_" + std::to_string(info.param.value); });

// A block that reads as TurnClockwise, then is spoiled one way or another.
struct DamagedCase {
    const char* name;
    QByteArray block;
};

QByteArray clockwise(bool prefix = false)
{
    return exifBlock({ { 271, 2, 6, 100 }, { orientationTag, tiffShort, 1, 6 } }, false, prefix);
}

QByteArray patched(QByteArray block, qsizetype at, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        block[at++] = char(b);
    return block;
}

// Offsets below are within the block without prefix: header 0..7, count 8..9, the make entry
// 10..21, the orientation entry 22..33 (tag, type, count, value), next directory 34..37.
const DamagedCase damagedCases[] = {
    { "empty", QByteArray() },
    { "prefix_alone", QByteArray("Exif\0\0", 6) },
    { "byte_order_mixed", patched(clockwise(), 0, { 'I', 'M' }) },
    { "byte_order_lower_case", patched(clockwise(), 0, { 'i', 'i' }) },
    { "magic_43", patched(clockwise(), 2, { 43, 0 }) },
    { "magic_big_endian_in_little", patched(clockwise(), 2, { 0, 42 }) },
    { "directory_inside_header", patched(clockwise(), 4, { 4, 0, 0, 0 }) },
    { "directory_at_zero", patched(clockwise(), 4, { 0, 0, 0, 0 }) },
    { "directory_past_end", patched(clockwise(), 4, { 38, 0, 0, 0 }) },
    { "directory_at_last_byte", patched(clockwise(), 4, { 37, 0, 0, 0 }) },
    { "directory_offset_near_4_gib", patched(clockwise(), 4, { 0xFE, 0xFF, 0xFF, 0xFF }) },
    { "count_beyond_block", patched(clockwise(), 8, { 3, 0 }) },
    { "count_65535", patched(clockwise(), 8, { 0xFF, 0xFF }) },
    { "count_zero", patched(clockwise(), 8, { 0, 0 }) },
    { "orientation_as_long", patched(clockwise(), 24, { 4, 0 }) },
    { "orientation_two_values", patched(clockwise(), 26, { 2, 0, 0, 0 }) },
    { "orientation_no_values", patched(clockwise(), 26, { 0, 0, 0, 0 }) },
    { "value_0", patched(clockwise(), 30, { 0, 0 }) },
    { "value_9", patched(clockwise(), 30, { 9, 0 }) },
    { "value_in_wrong_half", patched(clockwise(), 30, { 0, 0, 6, 0 }) },
    { "value_65535", patched(clockwise(), 30, { 0xFF, 0xFF }) },
    { "prefix_misspelt", QByteArray("Exif\0\1", 6) + clockwise() },
    { "prefix_twice", QByteArray("Exif\0\0", 6) + clockwise(true) },
};

class CodecExifDamaged : public ::testing::TestWithParam<DamagedCase> { };

TEST_P(CodecExifDamaged, ReadsAsStored)
{
    EXPECT_EQ(orientationOf(GetParam().block), PictureOrientation::AsStored);
}

INSTANTIATE_TEST_SUITE_P(Blocks, CodecExifDamaged, ::testing::ValuesIn(damagedCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodecExif, TheUnspoiledBlockOfTheDamagedCasesTurns)
{
    EXPECT_EQ(orientationOf(clockwise()), PictureOrientation::TurnClockwise);
    EXPECT_EQ(orientationOf(clockwise(true)), PictureOrientation::TurnClockwise);
}

// The directory must lie wholly inside the block; what follows it (the next directory's offset,
// values stored elsewhere) need not.
TEST(CodecExif, EveryPrefixCutInsideTheDirectoryReadsAsStored)
{
    const QByteArray block = clockwise(true);
    const qsizetype directoryEnd = 6 + 8 + 2 + 2 * 12;
    for (qsizetype length = 0; length <= block.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(orientationOf(block.left(length)),
            length >= directoryEnd ? PictureOrientation::TurnClockwise
                                   : PictureOrientation::AsStored);
    }
}

TEST(CodecExif, FindsTheTagAmongOthersInAnyOrder)
{
    const QByteArray unsorted = exifBlock({ { 306, 2, 20, 200 },
        { orientationTag, tiffShort, 1, 8 }, { 271, 2, 6, 220 }, { 0x8769, 4, 1, 240 } });
    EXPECT_EQ(orientationOf(unsorted), PictureOrientation::TurnAnticlockwise);
}

TEST(CodecExif, TheFirstOrientationEntryCounts)
{
    const QByteArray twice
        = exifBlock({ { orientationTag, tiffShort, 1, 3 }, { orientationTag, tiffShort, 1, 6 } });
    EXPECT_EQ(orientationOf(twice), PictureOrientation::Turn180);
}

TEST(CodecExif, NoOrientationTagReadsAsStored)
{
    EXPECT_EQ(orientationOf(exifBlock({ { 271, 2, 6, 100 }, { 272, 2, 6, 106 } })),
        PictureOrientation::AsStored);
}

} // namespace
