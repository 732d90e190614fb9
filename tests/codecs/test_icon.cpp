// Icon files hold one picture at several sizes; the largest image that reads is the one opened.
#include "codec_support.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <vector>

namespace {

void put(QByteArray& b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char(v >> (8 * i)));
}

// A square image of one colour as an icon stores it: a bitmap with its rows bottom-up, the
// height doubled for the AND mask that follows; or a whole PNG file.
struct IconImage {
    int size;
    std::uint32_t colour; // $RRGGBB
    bool png;
    QByteArray bytes() const { return png ? pngBytes() : bitmapBytes(); }

private:
    QByteArray bitmapBytes() const
    {
        QByteArray b;
        put(b, 40, 4);
        put(b, std::uint32_t(size), 4);
        put(b, std::uint32_t(size * 2), 4);
        put(b, 1, 2);
        put(b, 32, 2);
        put(b, 0, 4);
        put(b, std::uint32_t(size * size * 4), 4);
        b.append(QByteArray(16, '\0'));
        for (int i = 0; i < size * size; ++i)
            put(b, 0xFF000000u | colour, 4);
        b.append(QByteArray((size + 31) / 32 * 4 * size, '\0')); // AND mask: all shown
        return b;
    }
    QByteArray pngBytes() const
    {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(colour));
        QByteArray b;
        QBuffer buffer(&b);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "PNG"));
        return b;
    }
};

// The directory (a 256 px side is written as 0), then the images in the same order.
QByteArray iconFile(const std::vector<QByteArray>& images, const std::vector<int>& sizes)
{
    QByteArray file;
    put(file, 0, 2);
    put(file, 1, 2);
    put(file, std::uint32_t(images.size()), 2);
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int side = sizes[i] == 256 ? 0 : sizes[i];
        put(file, std::uint32_t(side), 1);
        put(file, std::uint32_t(side), 1);
        put(file, 0, 2);
        put(file, 1, 2);
        put(file, 32, 2);
        put(file, std::uint32_t(images[i].size()), 4);
        put(file, offset, 4);
        offset += std::uint32_t(images[i].size());
    }
    for (const QByteArray& image : images)
        file += image;
    return file;
}

const IconImage medium { .size = 48, .colour = 0x336699, .png = false };
const IconImage small { .size = 16, .colour = 0xCC0000, .png = false };
const IconImage large { .size = 256, .colour = 0x22AA44, .png = true };
// More bytes than the reader buffers.
const IconImage largeBitmap { .size = 256, .colour = 0x8844CC, .png = false };
const QByteArray unreadable("\x89PNG\r\n\x1a\n but no more", 20);

struct IconCase {
    const char* name;
    std::vector<QByteArray> images;
    std::vector<int> sizes;
    int openedSize; // 0: refused
    std::uint32_t openedColour;
};

const IconCase iconCases[] = {
    { .name = "largest_png_after_two_bitmaps",
        .images = { medium.bytes(), small.bytes(), large.bytes() },
        .sizes = { 48, 16, 256 },
        .openedSize = 256,
        .openedColour = large.colour },
    { .name = "largest_first",
        .images = { large.bytes(), small.bytes(), medium.bytes() },
        .sizes = { 256, 16, 48 },
        .openedSize = 256,
        .openedColour = large.colour },
    { .name = "largest_unreadable_next_one_opens",
        .images = { small.bytes(), unreadable, medium.bytes() },
        .sizes = { 16, 256, 48 },
        .openedSize = 48,
        .openedColour = medium.colour },
    { .name = "one_bitmap",
        .images = { small.bytes() },
        .sizes = { 16 },
        .openedSize = 16,
        .openedColour = small.colour },
    { .name = "large_bitmap_between_small_ones",
        .images = { small.bytes(), largeBitmap.bytes(), medium.bytes() },
        .sizes = { 16, 256, 48 },
        .openedSize = 256,
        .openedColour = largeBitmap.colour },
    { .name = "all_unreadable",
        .images = { unreadable, unreadable },
        .sizes = { 256, 48 },
        .openedSize = 0,
        .openedColour = 0 },
};

class CodecIcon : public ::testing::TestWithParam<IconCase> { };

TEST_P(CodecIcon, OpensTheLargestImageThatReads)
{
    const IconCase& c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath("sizes.ico");
    writeBytes(path, iconFile(c.images, c.sizes));
    TPicture picture;
    const auto error = platformErrorOf([&] { picture.LoadFromFile(path); });
    if (c.openedSize == 0) {
        ASSERT_TRUE(error) << "opened";
        EXPECT_FALSE(error->empty());
        return;
    }
    ASSERT_FALSE(error) << *error;
    ASSERT_EQ(picture.Width(), c.openedSize);
    ASSERT_EQ(picture.Height(), c.openedSize);
    const int last = c.openedSize - 1;
    for (const auto& [x, y] : { std::pair { 0, 0 }, { last, 0 }, { 0, last }, { last, last } })
        EXPECT_EQ(RgbAt(picture.Graphic(), x, y), c.openedColour) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Files, CodecIcon, ::testing::ValuesIn(iconCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
