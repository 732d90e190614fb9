// SPDX-License-Identifier: GPL-3.0-or-later
// GIF frames whose LZW data start wider than a byte: a minimum code size up to 11 (codes 12 bits
// wide from the start) reads as any other, against the pixels written and ImageMagick's reading;
// 12 and more are damage.
#include "codec_support.h"
#include "external_tools.h"
#include "picture_files.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

const std::vector<std::uint32_t> colours { 0xFF0000, 0x00FF00, 0x0000FF, 0x123456 };
constexpr int width = 7;
constexpr int height = 5;

std::vector<int> pixelValues()
{
    std::vector<int> values;
    for (int i = 0; i < width * height; ++i)
        values.push_back((i * 3 + i / width) % int(colours.size()));
    return values;
}

std::unique_ptr<TBitmap> expectedPicture(const std::vector<int>& values)
{
    return patternBitmap(width, height, [&](int x, int y) {
        const int v = values[std::size_t(y * width + x)];
        return v < int(colours.size()) ? colours[std::size_t(v)] : 0x000000;
    });
}

class CodecGifCodeSize : public ::testing::TestWithParam<int> {
protected:
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("codes.gif"));
        writeBytes(path, bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_P(CodecGifCodeSize, ReadsThePixelsWritten)
{
    const QString path = write(literalGif(width, height, colours, pixelValues(), GetParam()));
    const auto ours = decodeWithOurs(path);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(CompareBitmaps(*ours, *expectedPicture(pixelValues())));
}

// An independent reader agrees, so the file is as GIF means it, not only as we read it.
TEST_P(CodecGifCodeSize, ImageMagickReadsTheSame)
{
    SKIP_UNLESS_INSTALLED("convert");
    const QString path = write(literalGif(width, height, colours, pixelValues(), GetParam()));
    const auto theirs = decodeWithImageMagick(path);
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(CompareBitmaps(*theirs, *expectedPicture(pixelValues())));
}

INSTANTIATE_TEST_SUITE_P(MinimumCodeSize, CodecGifCodeSize, ::testing::Range(2, 12),
    [](const auto& info) { return "bits_" + std::to_string(info.param); });

// With codes wider than a byte a pixel can name a colour past any table: black, as a value past
// a shorter table is.
TEST(CodecGifWideCodes, PixelValuesPastTheColourTableAreBlack)
{
    QTemporaryDir dir;
    std::vector<int> values = pixelValues();
    values[3] = 300;
    values[10] = 2047;
    values[11] = 5;
    const QString path = dir.filePath(QStringLiteral("past.gif"));
    writeBytes(path, literalGif(width, height, colours, values, 11));
    const auto ours = decodeWithOurs(path);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(CompareBitmaps(*ours, *expectedPicture(values)));
}

TEST(CodecGifWideCodes, AMinimumCodeSizeAbove11IsDamage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("too_wide.gif"));
    QByteArray file = literalGif(width, height, colours, pixelValues(), 11);
    const qsizetype sizeAt = 13 + 3 * 4 + 10;
    ASSERT_EQ(file[sizeAt], char(11));
    for (const int size : { 12, 13, 255 }) {
        SCOPED_TRACE(size);
        file[sizeAt] = char(size);
        const auto error = openError(path, file);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, ErrorKind::Damaged);
        EXPECT_EQ(error->detail, "Image is defective, decoding aborted");
    }
}

} // namespace
