// SPDX-License-Identifier: GPL-3.0-or-later
// The GIF writer's LZW coder against giflib's own: the same indices give the same bytes, through
// clears, code widths and sub-blocks, and a picture of few colours saves as the very file giflib
// writes with the same palette.
#include "codec_support.h"
#include "platform_gif_lzw.h"

#include <QTemporaryDir>

#include <gif_lib.h>

#include <random>

namespace {

// giflib's output callback: UserData is the array given to EGifOpen. The count returned tells
// giflib how much was written, and a smaller one would count as a failed write.
int appendBytes(GifFileType* gif, const GifByteType* data, int count)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), count);
    return count;
}

// giflib's file of width x height indices (rows in order) with this colour table.
QByteArray giflibFile(const std::vector<std::uint8_t>& indices, int width, int height,
    const std::vector<GifColorType>& table)
{
    // giflib keeps this address and writes through it until the file is closed, so the array must
    // stay in place until then.
    QByteArray file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, appendBytes, &error);
    // The version has to be set before the screen descriptor, because EGifPutScreenDesc writes the
    // header. It matters to the test that compares whole files.
    EGifSetGifVersion(gif, true);
    // GifMakeMapObject copies the colours and returns null unless their number is a power of two,
    // so callers round their tables up first.
    ColorMapObject* map = GifMakeMapObject(int(table.size()), table.data());
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::copy_n(indices.begin() + std::ptrdiff_t(y) * width, width, row.begin());
        EGifPutLine(gif, row.data(), width); // giflib may rewrite the row it is given
    }
    // Closing writes the trailer and frees gif, so the bytes are complete only after it. The
    // screen descriptor took its own copy of the map, which leaves this one to be freed here.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return file;
}

// An index must stay below 2 to the power codeSize, as the colour table is made that long. The
// function at is a plain pointer, so its lambdas can't capture and are handed the generator
// instead.
struct Indices {
    const char* name;
    int codeSize;
    int width;
    int height;
    std::uint8_t (*at)(int x, int y, std::mt19937& random);
};

// The shapes reach different parts of the coder. In runs_across_rows a run of 50 pixels spans
// about seven rows of 7, so it must carry on from one add call to the next; one_column adds a
// single pixel at a time.
const Indices streams[] = {
    { "one_pixel", 2, 1, 1, [](int, int, std::mt19937&) { return std::uint8_t(0); } },
    { "two_colours_alternating", 2, 37, 11,
        [](int x, int y, std::mt19937&) { return std::uint8_t((x + y) % 2); } },
    { "four_colours_noise_many_clears", 2, 2000, 60,
        [](int, int, std::mt19937& r) { return std::uint8_t(r() % 4); } },
    { "runs_of_eleven_colours", 4, 1000, 40,
        [](int x, int y, std::mt19937&) { return std::uint8_t((x / 97 + y / 7) % 11); } },
    { "one_colour_throughout", 4, 3000, 30,
        [](int, int, std::mt19937&) { return std::uint8_t(3); } },
    { "runs_across_rows", 3, 7, 300,
        [](int x, int y, std::mt19937&) { return std::uint8_t((y * 7 + x) / 50 % 8); } },
    { "runs_of_random_lengths", 8, 500, 200,
        [](int, int, std::mt19937& r) {
            // Static, so that a run lasts from call to call. A new index is drawn for about one
            // pixel in 40.
            static std::uint8_t index = 0;
            if (r() % 40 == 0)
                index = std::uint8_t(r());
            return index;
        } },
    { "noise_of_256_colours", 8, 300, 300,
        [](int, int, std::mt19937& r) { return std::uint8_t(r()); } },
    { "gradient_of_indices", 8, 256, 64,
        [](int x, int y, std::mt19937&) { return std::uint8_t(x + y); } },
    { "one_column", 5, 1, 5000,
        [](int, int y, std::mt19937&) { return std::uint8_t((y / 3) % 32); } },
};

class GifLzw : public ::testing::TestWithParam<Indices> { };

TEST_P(GifLzw, CodesAsGiflibCodes)
{
    const Indices& c = GetParam();
    // A fixed seed gives the same noise on each run. The indices are made once, and both coders
    // get the same vector.
    std::mt19937 random(9);
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            indices.push_back(c.at(x, y, random));
    // All entries are the same colour because LZW codes indices, not colours; just the table's
    // length matters, as giflib derives its code size from it.
    const std::vector<GifColorType> table(std::size_t(1) << c.codeSize, GifColorType { 1, 2, 3 });
    const QByteArray reference = giflibFile(indices, c.width, c.height, table);
    // After the header, screen descriptor, colour table, image descriptor and code size; before
    // the empty block and the trailer.
    const qsizetype start = 6 + 7 + 3 * qsizetype(table.size()) + 10 + 1;
    // With codeSize 2 the table has 4 entries, so start is 6 + 7 + 12 + 10 + 1 = 36, where the
    // first sub-block's length byte lies.
    const QByteArray expected = reference.mid(start, reference.size() - start - 2);

    GifLzwEncoder lzw(c.codeSize);
    QByteArray ours;
    // The first byte of a block is its data length, so one more byte than that is copied, keeping
    // the length bytes that giflib's stream has too.
    const auto take = [&] {
        lzw.takeBlocks([&](const std::uint8_t* block) {
            ours.append(reinterpret_cast<const char*>(block), 1 + block[0]);
        });
    };
    for (int y = 0; y < c.height; ++y) {
        lzw.add(indices.data() + std::ptrdiff_t(y) * c.width, std::size_t(c.width));
        take();
    }
    // finish brings out what the coder still holds, so the blocks must be taken once more after it
    // or the end of the stream would be missing.
    lzw.finish();
    take();
    EXPECT_EQ(ours.size(), expected.size());
    // mismatch gets both ends, so streams of unequal length are compared without reading past the
    // shorter.
    EXPECT_TRUE(ours == expected)
        << "the first difference at byte "
        << std::mismatch(ours.begin(), ours.end(), expected.begin(), expected.end()).first
            - ours.begin();
}

INSTANTIATE_TEST_SUITE_P(Streams, GifLzw, ::testing::ValuesIn(streams),
    [](const auto& info) { return std::string(info.param.name); });

// The colours as the writer orders them: as they first appear, row by row.
std::vector<GifColorType> coloursInOrder(const TBitmap& bitmap, std::vector<std::uint8_t>& indices)
{
    // Indices are appended, so the caller passes an empty vector. More than 256 colours would wrap
    // the 8-bit index.
    std::vector<GifColorType> colours;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const std::uint32_t rgb = RgbAt(bitmap, x, y);
            const GifColorType c { GifByteType(rgb >> 16), GifByteType(rgb >> 8),
                GifByteType(rgb) };
            const auto known
                = std::find_if(colours.begin(), colours.end(), [&](const GifColorType& k) {
                      return k.Red == c.Red && k.Green == c.Green && k.Blue == c.Blue;
                  });
            // For a new colour known is the end, so the difference is the index it is about to
            // get: 3 when three colours are known. This must come before push_back, which may
            // invalidate the iterator.
            indices.push_back(std::uint8_t(known - colours.begin()));
            if (known == colours.end())
                colours.push_back(c);
        }
    return colours;
}

TEST(GifWriter, FewColoursSaveAsGiflibWritesThem)
{
    QTemporaryDir folder;
    for (const int colours : { 2, 5, 16, 200, 256 }) {
        const auto bitmap = paletteBitmap(301, 97, colours);
        const QString path = folder.filePath(QStringLiteral("few%1.gif").arg(colours));
        saveWithOurs(*bitmap, path);
        std::vector<std::uint8_t> indices;
        std::vector<GifColorType> table = coloursInOrder(*bitmap, indices);
        // Rounds the table up to a power of two with black: 5 colours need 3 bits, so 8 entries,
        // and 200 become 256. The whole files are compared, so the writer's padding must be the
        // same.
        table.resize(std::size_t(1) << std::max(1, GifBitSize(int(table.size()))), { 0, 0, 0 });
        EXPECT_TRUE(readBytes(path) == giflibFile(indices, 301, 97, table))
            << colours << " colours";
    }
}

} // namespace
