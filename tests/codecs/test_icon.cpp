// SPDX-License-Identifier: GPL-3.0-or-later
// Icon files hold one picture at several sizes and depths: the largest image that reads is the
// one opened, the deepest of those as large, each at the size its own header gives; bitmaps
// take their transparency from their mask, or from their alpha when they have some.
#include "codec_support.h"
#include "picture_files.h"

#include <QTemporaryDir>

#include <vector>

namespace {

const IconImage medium { .size = 48, .colour = 0x336699, .png = false };
const IconImage small { .size = 16, .colour = 0xCC0000, .png = false };
const IconImage large { .size = 256, .colour = 0x22AA44, .png = true };
// More bytes than the reader buffers.
const IconImage largeBitmap { .size = 256, .colour = 0x8844CC, .png = false };
const QByteArray unreadable("\x89PNG\r\n\x1a\n but no more", 20);

using Images = std::vector<std::pair<int, QByteArray>>; // side, bytes

struct IconCase {
    const char* name;
    Images images;
    int openedSize; // 0: refused
    std::uint32_t openedColour;
};

const IconCase iconCases[] = {
    { .name = "largest_png_after_two_bitmaps",
        .images = { { 48, medium.bytes() }, { 16, small.bytes() }, { 256, large.bytes() } },
        .openedSize = 256,
        .openedColour = large.colour },
    { .name = "largest_first",
        .images = { { 256, large.bytes() }, { 16, small.bytes() }, { 48, medium.bytes() } },
        .openedSize = 256,
        .openedColour = large.colour },
    { .name = "largest_unreadable_next_one_opens",
        .images = { { 16, small.bytes() }, { 256, unreadable }, { 48, medium.bytes() } },
        .openedSize = 48,
        .openedColour = medium.colour },
    { .name = "one_bitmap",
        .images = { { 16, small.bytes() } },
        .openedSize = 16,
        .openedColour = small.colour },
    { .name = "large_bitmap_between_small_ones",
        .images = { { 16, small.bytes() }, { 256, largeBitmap.bytes() }, { 48, medium.bytes() } },
        .openedSize = 256,
        .openedColour = largeBitmap.colour },
    { .name = "deepest_of_the_same_size",
        .images
        = { { 32, IconImage { .size = 32, .colour = 0x111111, .png = false, .bits = 4 }.bytes() },
            { 32, IconImage { .size = 32, .colour = 0x333333, .png = false, .bits = 32 }.bytes() },
            { 32, IconImage { .size = 32, .colour = 0x222222, .png = false, .bits = 8 }.bytes() },
            { 32,
                IconImage { .size = 32, .colour = 0x444444, .png = false, .bits = 24 }.bytes() } },
        .openedSize = 32,
        .openedColour = 0x333333 },
    { .name = "larger_before_deeper",
        .images = { { 32, IconImage { .size = 32, .colour = 0x333333, .png = false }.bytes() },
            { 48, IconImage { .size = 48, .colour = 0x111111, .png = false, .bits = 1 }.bytes() } },
        .openedSize = 48,
        .openedColour = 0x111111 },
    { .name = "first_of_the_same_size_and_depth",
        .images = { { 16, small.bytes() },
            { 16, IconImage { .size = 16, .colour = 0x0000FF, .png = false }.bytes() } },
        .openedSize = 16,
        .openedColour = small.colour },
    { .name = "png_deeper_than_8_bit_bitmap", // Qt writes the PNG as 24-bit RGB
        .images
        = { { 16, IconImage { .size = 16, .colour = 0x444444, .png = false, .bits = 8 }.bytes() },
            { 16, IconImage { .size = 16, .colour = 0x0000FF, .png = true }.bytes() } },
        .openedSize = 16,
        .openedColour = 0x0000FF },
    // The header decides: a directory that understates or overstates an image's size changes
    // nothing but which entries are looked at.
    { .name = "directory_understates_the_size",
        .images = { { 16, medium.bytes() },
            { 32, IconImage { .size = 32, .colour = 0x0000FF, .png = false }.bytes() } },
        .openedSize = 48,
        .openedColour = medium.colour },
    { .name = "directory_overstates_the_size",
        .images = { { 0, small.bytes() },
            { 32, IconImage { .size = 32, .colour = 0x0000FF, .png = false }.bytes() } },
        .openedSize = 32,
        .openedColour = 0x0000FF },
    { .name = "all_unreadable",
        .images = { { 256, unreadable }, { 48, unreadable } },
        .openedSize = 0,
        .openedColour = 0 },
};

void PrintTo(const IconCase& c, std::ostream* out) { *out << c.name; }

class CodecIcon : public ::testing::TestWithParam<IconCase> { };

TEST_P(CodecIcon, OpensTheLargestImageThatReads)
{
    const IconCase& c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath("sizes.ico");
    writeBytes(path, iconFile(c.images));
    TPicture picture;
    const auto error = platformErrorOf([&] { picture.LoadFromFile(path); });
    if (c.openedSize == 0) {
        ASSERT_TRUE(error) << "opened";
        EXPECT_EQ(error->kind, ErrorKind::Damaged);
        EXPECT_FALSE(error->detail.empty()) << "libpng says why";
        return;
    }
    ASSERT_FALSE(error) << error->detail;
    ASSERT_EQ(picture.Width(), c.openedSize);
    ASSERT_EQ(picture.Height(), c.openedSize);
    const int last = c.openedSize - 1;
    for (const auto& [x, y] : { std::pair { 0, 0 }, { last, 0 }, { 0, last }, { last, last } })
        EXPECT_EQ(RgbAt(picture.Graphic(), x, y), c.openedColour) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Files, CodecIcon, ::testing::ValuesIn(iconCases),
    [](const auto& info) { return std::string(info.param.name); });

// Where the mask hides a pixel, or alpha 0 does, it comes out white; a 32-bit image whose alpha is
// 0 everywhere was written without it, and its mask decides.
struct MaskCase {
    const char* name;
    IconImage image;
    bool cornerShown;
};

const MaskCase maskCases[] = {
    { "masked_1_bit",
        { .size = 8, .colour = 0x0000FF, .png = false, .bits = 1, .maskedCorner = true }, false },
    { "masked_4_bit",
        { .size = 8, .colour = 0x0000FF, .png = false, .bits = 4, .maskedCorner = true }, false },
    { "masked_8_bit",
        { .size = 8, .colour = 0x0000FF, .png = false, .bits = 8, .maskedCorner = true }, false },
    { "masked_24_bit",
        { .size = 8, .colour = 0x0000FF, .png = false, .bits = 24, .maskedCorner = true }, false },
    { "unmasked_24_bit", { .size = 8, .colour = 0x0000FF, .png = false, .bits = 24 }, true },
    { "alpha_255_outweighs_the_mask",
        { .size = 8, .colour = 0x0000FF, .png = false, .maskedCorner = true }, true },
    { "alpha_0_everywhere_then_the_mask",
        { .size = 8, .colour = 0x0000FF, .png = false, .maskedCorner = true, .alpha = 0 }, false },
    { "alpha_0_everywhere_no_mask_opaque",
        { .size = 8, .colour = 0x0000FF, .png = false, .alpha = 0 }, true },
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class CodecIconMask : public ::testing::TestWithParam<MaskCase> { };

TEST_P(CodecIconMask, HidesWhatItShould)
{
    const MaskCase& c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath("masked.ico");
    writeBytes(path, iconFile({ { c.image.size, c.image.bytes() } }));
    const auto decoded = decodeWithOurs(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(RgbAt(*decoded, 0, 0), c.cornerShown ? c.image.colour : 0xFFFFFFu);
    for (const auto& [x, y] : { std::pair { 1, 0 }, { 0, 1 }, { 7, 7 } })
        EXPECT_EQ(RgbAt(*decoded, x, y), c.image.colour) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, CodecIconMask, ::testing::ValuesIn(maskCases),
    [](const auto& info) { return std::string(info.param.name); });

// Only the 256 largest claims are tried: a small image that reads, behind a crowd of larger
// claims that do not, opens while it is among them and is out of reach behind one more. An
// icon of 65 535 entries that fail is refused after those 256 as quickly as one of 257.
struct CrowdedIcon {
    const char* name;
    int unreadable; // entries claiming 255 x 255 whose bytes do not read
    bool opens;
};

const CrowdedIcon crowdedIcons[] = {
    { "readable_image_256th", 255, true },
    { "readable_image_257th", 256, false },
    { "readable_image_last_of_65535", 65534, false },
};

class CodecCrowdedIcon : public ::testing::TestWithParam<CrowdedIcon> { };

TEST_P(CodecCrowdedIcon, OnlyTheLargestClaimsAreTried)
{
    const CrowdedIcon& c = GetParam();
    Images images(std::size_t(c.unreadable), { 255, unreadable });
    images.push_back({ 16, small.bytes() });
    QTemporaryDir folder;
    const QString path = folder.filePath("crowded.ico");
    writeBytes(path, iconFile(images));
    TPicture picture;
    const auto error = platformErrorOf([&] { picture.LoadFromFile(path); });
    if (!c.opens) {
        EXPECT_TRUE(error) << "opened the image behind " << c.unreadable << " larger claims";
        return;
    }
    ASSERT_EQ(error, std::nullopt);
    EXPECT_EQ(picture.Width(), 16);
    EXPECT_EQ(RgbAt(picture.Graphic(), 15, 15), small.colour);
}

INSTANTIATE_TEST_SUITE_P(Files, CodecCrowdedIcon, ::testing::ValuesIn(crowdedIcons),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
