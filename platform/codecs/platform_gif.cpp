// GIF: giflib reads the file's structure (screen, extensions, image descriptors, data blocks)
// and our own LZW decoder the first frame's pixels (GIF87a or GIF89a, interlaced or not, global
// or local colours, transparency) on the logical screen; the writer stores the image exactly when
// it has at most 256 colours, otherwise through a median-cut palette.
#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

QString gifErrorText(int code)
{
    // Our reads fail only at the end of the file; giflib leaves some of those failures
    // without a code.
    if (code == D_GIF_ERR_READ_FAILED || code == D_GIF_SUCCEEDED)
        return QStringLiteral("The GIF file is truncated");
    const char* text = GifErrorString(code);
    return text ? QString::fromUtf8(text) : QStringLiteral("GIF error %1").arg(code);
}

[[noreturn]] void gifFailed(const ByteSource& file, int code)
{
    file.throwIfFailed();
    throw PlatformError(gifErrorText(code));
}

int readGifBytes(GifFileType* gif, GifByteType* out, int count)
{
    auto* file = static_cast<ByteSource*>(gif->UserData);
    return int(file->read(out, std::size_t(std::max(count, 0))));
}

using GifPalette32 = std::array<std::uint32_t, 256>;

// The frame's rows in the order the file stores them (interlaced: every 8th row from 0, every
// 8th from 4, every 4th from 2, every 2nd from 1), written through the palette.
class FrameRows {
public:
    FrameRows(const GifImageDesc& frame, const GifPalette32& palette, TBitmap& bitmap)
        : frame(frame)
        , palette(palette)
        , bitmap(bitmap)
    {
    }

    bool complete() const { return row >= frame.Height; }

    // Pixels past the frame's last one are dropped.
    void put(const std::uint8_t* indices, std::size_t count)
    {
        while (count > 0 && !complete()) {
            const std::size_t n = std::min(count, std::size_t(frame.Width - x));
            auto* out = reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(frame.Top + row))
                + frame.Left + x;
            for (std::size_t i = 0; i < n; ++i)
                out[i] = palette[indices[i]];
            indices += n;
            count -= n;
            x += int(n);
            if (x == frame.Width)
                nextRow();
        }
    }

private:
    void nextRow()
    {
        x = 0;
        if (!frame.Interlace) {
            ++row;
            return;
        }
        static constexpr int start[] = { 0, 4, 2, 1 };
        static constexpr int step[] = { 8, 8, 4, 2 };
        row += step[pass];
        while (row >= frame.Height && pass < 3) {
            ++pass;
            row = start[pass];
        }
        if (row >= frame.Height)
            row = frame.Height; // every pass done
    }

    const GifImageDesc& frame;
    const GifPalette32& palette;
    TBitmap& bitmap;
    int row = 0;
    int x = 0;
    int pass = 0;
};

// GIF's LZW: codes from minimumSize + 1 up to 12 bits wide, least significant bit first. Once the
// table holds 4096 codes it stays as it is, codes 12 bits wide, until a clear code: a "deferred
// clear", which GIF89a allows and giflib refuses. Work is in proportion to the pixels written and
// the bytes read.
class LzwDecoder {
public:
    LzwDecoder(int minimumSize, FrameRows& rows)
        : clear(1 << minimumSize)
        , end(clear + 1)
        , minimumWidth(minimumSize + 1)
        , rows(rows)
    {
        for (int code = 0; code < clear; ++code) {
            suffix[code] = std::uint8_t(code);
            first[code] = std::uint8_t(code);
            length[code] = 1;
        }
        reset();
    }

    // Feeds one data block; false once the frame is complete or the stream has ended.
    bool feed(const std::uint8_t* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count && !finished(); ++i) {
            bits |= std::uint32_t(bytes[i]) << bitCount;
            bitCount += 8;
            while (bitCount >= width && !finished()) {
                const int code = int(bits & ((1u << width) - 1));
                bits >>= width;
                bitCount -= width;
                take(code);
            }
        }
        return !finished();
    }

    bool finished() const { return ended || rows.complete(); }

private:
    static constexpr int maxCodes = 4096;
    static constexpr int none = -1;

    void reset()
    {
        width = minimumWidth;
        next = end + 1;
        previous = none;
    }

    void take(int code)
    {
        if (code == clear) {
            reset();
            return;
        }
        if (code == end) {
            ended = true;
            return;
        }
        if (code > next || (code == next && previous == none))
            defect();
        if (previous != none && next < maxCodes) {
            // A code one past the table (K w K w K) names the previous string plus its own
            // first pixel.
            prefix[next] = std::uint16_t(previous);
            suffix[next] = code == next ? first[previous] : first[code];
            first[next] = first[previous];
            length[next] = std::uint16_t(length[previous] + 1);
            ++next;
        }
        if (next >= (1 << width) && width < 12)
            ++width;
        write(code);
        previous = code;
    }

    void write(int code)
    {
        const int n = length[code];
        for (int i = n - 1; i >= 0; --i) {
            string[std::size_t(i)] = suffix[code];
            code = prefix[code];
        }
        rows.put(string.data(), std::size_t(n));
    }

    [[noreturn]] static void defect() { throw PlatformError(gifErrorText(D_GIF_ERR_IMAGE_DEFECT)); }

    const int clear;
    const int end;
    const int minimumWidth;
    FrameRows& rows;
    std::array<std::uint16_t, maxCodes> prefix {};
    std::array<std::uint8_t, maxCodes> suffix {};
    std::array<std::uint8_t, maxCodes> first {};
    std::array<std::uint16_t, maxCodes> length {};
    std::array<std::uint8_t, maxCodes> string {};
    int width = 0;
    int next = 0;
    int previous = none;
    std::uint32_t bits = 0;
    int bitCount = 0;
    bool ended = false;
};

class GifReader {
public:
    explicit GifReader(ByteSource& file)
        : file(file)
    {
        int error = 0;
        gif = DGifOpen(&file, readGifBytes, &error);
        if (!gif)
            gifFailed(file, error);
    }
    ~GifReader() { DGifCloseFile(gif, nullptr); }
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;

    std::unique_ptr<TBitmap> firstFrame()
    {
        int transparent = -1;
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            check(DGifGetRecordType(gif, &type));
            if (type == EXTENSION_RECORD_TYPE)
                readExtension(transparent);
            else if (type == IMAGE_DESC_RECORD_TYPE)
                return readImage(transparent);
            else if (type == TERMINATE_RECORD_TYPE)
                throw PlatformError(QStringLiteral("The GIF file holds no image"));
        }
    }

private:
    void check(int result) const
    {
        if (result == GIF_ERROR)
            gifFailed(file, gif->Error);
    }

    void readExtension(int& transparent)
    {
        int code = 0;
        GifByteType* block = nullptr;
        check(DGifGetExtension(gif, &code, &block));
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            transparent = (block[1] & 1) ? block[4] : -1;
        while (block)
            check(DGifGetExtensionNext(gif, &block));
    }

    std::unique_ptr<TBitmap> readImage(int transparent)
    {
        check(DGifGetImageDesc(gif));
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!colours)
            throw PlatformError(QStringLiteral("The GIF file has no colour table"));
        std::unique_ptr<TBitmap> bitmap = newPicture(
            std::max<std::int64_t>(gif->SWidth, std::int64_t(frame.Left) + frame.Width),
            std::max<std::int64_t>(gif->SHeight, std::int64_t(frame.Top) + frame.Height));
        GifPalette32 palette;
        palette.fill(0xFF000000u);
        for (int i = 0; i < std::min(colours->ColorCount, 256); ++i) {
            const GifColorType& c = colours->Colors[i];
            palette[i] = 0xFF000000u | (std::uint32_t(c.Red) << 16) | (c.Green << 8) | c.Blue;
        }
        if (transparent >= 0)
            palette[transparent] = 0x00FFFFFFu;
        readPixels(frame, palette, *bitmap);
        return bitmap;
    }

    // The data blocks through our LZW decoder, until the frame is complete.
    void readPixels(const GifImageDesc& frame, const GifPalette32& palette, TBitmap& bitmap)
    {
        if (frame.Width <= 0 || frame.Height <= 0)
            return;
        int minimumSize = 0;
        GifByteType* block = nullptr;
        check(DGifGetCode(gif, &minimumSize, &block));
        FrameRows rows(frame, palette, bitmap);
        LzwDecoder decoder(minimumSize, rows);
        while (block && decoder.feed(block + 1, block[0]))
            check(DGifGetCodeNext(gif, &block));
        if (!rows.complete())
            throw PlatformError(
                gifErrorText(block ? D_GIF_ERR_EOF_TOO_SOON : D_GIF_ERR_IMAGE_DEFECT));
    }

    ByteSource& file;
    GifFileType* gif = nullptr;
};

// Up to 256 colours, and for each 24-bit colour (as $RRGGBB) the index it is written with.
class GifPalette {
public:
    GifPalette()
        : index(std::size_t(1) << 24, unknown)
    {
    }

    // False, leaving the palette unusable, as soon as a 257th colour appears.
    bool collectExact(const TBitmap& bitmap);
    void buildMedianCut(const TBitmap& bitmap);
    std::uint8_t indexOf(std::uint32_t rgb)
    {
        if (index[rgb] == unknown)
            index[rgb] = nearest(rgb);
        return std::uint8_t(index[rgb]);
    }
    const std::vector<std::uint32_t>& colours() const { return palette; }

private:
    static constexpr std::uint16_t unknown = 0xFFFF;
    std::uint16_t nearest(std::uint32_t rgb) const;
    std::vector<std::uint16_t> index;
    std::vector<std::uint32_t> palette;
    std::vector<std::uint16_t> byGreen; // palette indices in order of green
};

std::uint32_t rgbAt(const std::uint8_t* p)
{
    return (std::uint32_t(p[2]) << 16) | (p[1] << 8) | p[0];
}

int green(std::uint32_t rgb) { return int((rgb >> 8) & 0xFF); }

int distance(std::uint32_t a, std::uint32_t b)
{
    const int dr = int(a >> 16) - int(b >> 16);
    const int dg = green(a) - green(b);
    const int db = int(a & 0xFF) - int(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

int pixelStep(const TBitmap& bitmap) { return bytesPerPixel(bitmap.PixelFormat()); }

bool GifPalette::collectExact(const TBitmap& bitmap)
{
    const int step = pixelStep(bitmap);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, p += step) {
            const std::uint32_t rgb = rgbAt(p);
            if (index[rgb] != unknown)
                continue;
            if (palette.size() == 256)
                return false;
            index[rgb] = std::uint16_t(palette.size());
            palette.push_back(rgb);
        }
    }
    return true;
}

// Colours counted in cells of 6 bits per channel; each cell keeps the sum of its real colours.
struct Cell {
    std::array<int, 3> key {}; // cell coordinates, red, green, blue
    std::uint64_t count = 0;
    std::array<std::uint64_t, 3> sum {};
    double mean(int axis) const { return double(sum[axis]) / double(count); }
};

struct Box {
    std::size_t begin = 0;
    std::size_t end = 0;
    double error = 0; // sum of squared distances of the cells' colours from the box mean
    int axis = 0; // the axis of greatest spread
};

Box measureBox(const std::vector<Cell>& cells, std::size_t begin, std::size_t end)
{
    Box box { begin, end, 0, 0 };
    std::array<double, 3> sum {}, squares {};
    double count = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const Cell& c = cells[i];
        const double n = double(c.count);
        count += n;
        for (int a = 0; a < 3; ++a) {
            sum[a] += n * c.mean(a);
            squares[a] += n * c.mean(a) * c.mean(a);
        }
    }
    double widest = -1;
    for (int a = 0; a < 3; ++a) {
        const double spread = squares[a] - sum[a] * sum[a] / count;
        box.error += spread;
        if (spread > widest) {
            widest = spread;
            box.axis = a;
        }
    }
    if (end - begin < 2)
        box.error = 0;
    return box;
}

// Splits at the weighted median of the widest axis; both halves keep at least one cell.
std::pair<Box, Box> splitBox(std::vector<Cell>& cells, const Box& box)
{
    const auto first = cells.begin() + std::ptrdiff_t(box.begin);
    const auto last = cells.begin() + std::ptrdiff_t(box.end);
    const int axis = box.axis;
    std::sort(
        first, last, [axis](const Cell& a, const Cell& b) { return a.key[axis] < b.key[axis]; });
    std::uint64_t total = 0;
    for (auto it = first; it != last; ++it)
        total += it->count;
    std::uint64_t running = 0;
    std::size_t middle = box.begin + 1;
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
        running += cells[i].count;
        middle = i + 1;
        if (running * 2 >= total)
            break;
    }
    return { measureBox(cells, box.begin, middle), measureBox(cells, middle, box.end) };
}

void GifPalette::buildMedianCut(const TBitmap& bitmap)
{
    std::vector<Cell> grid(std::size_t(1) << 18);
    const int step = pixelStep(bitmap);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, p += step) {
            Cell& c = grid[(std::size_t(p[2] >> 2) << 12) | (std::size_t(p[1] >> 2) << 6)
                | (p[0] >> 2)];
            c.key = { p[2] >> 2, p[1] >> 2, p[0] >> 2 };
            ++c.count;
            c.sum[0] += p[2];
            c.sum[1] += p[1];
            c.sum[2] += p[0];
        }
    }
    std::vector<Cell> cells;
    std::copy_if(grid.begin(), grid.end(), std::back_inserter(cells),
        [](const Cell& c) { return c.count > 0; });

    std::vector<Box> boxes { measureBox(cells, 0, cells.size()) };
    while (boxes.size() < 256) {
        const auto worst = std::max_element(boxes.begin(), boxes.end(),
            [](const Box& a, const Box& b) { return a.error < b.error; });
        if (worst->error <= 0)
            break;
        const auto [low, high] = splitBox(cells, *worst);
        *worst = low;
        boxes.push_back(high);
    }

    palette.clear();
    for (const Box& box : boxes) {
        std::array<std::uint64_t, 3> sum {};
        std::uint64_t count = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            count += cells[i].count;
            for (int a = 0; a < 3; ++a)
                sum[a] += cells[i].sum[a];
        }
        const auto channel = [&](int a) { return std::uint32_t((sum[a] + count / 2) / count); };
        palette.push_back((channel(0) << 16) | (channel(1) << 8) | channel(2));
    }
    std::fill(index.begin(), index.end(), unknown);
    byGreen.resize(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i)
        byGreen[i] = std::uint16_t(i);
    std::sort(byGreen.begin(), byGreen.end(),
        [this](std::uint16_t a, std::uint16_t b) { return green(palette[a]) < green(palette[b]); });
}

// Searches outwards from the colour's green level in the palette sorted by green, stopping
// each way once the green difference alone is no better than the best match so far.
std::uint16_t GifPalette::nearest(std::uint32_t rgb) const
{
    const int g = green(rgb);
    const auto start = std::lower_bound(byGreen.begin(), byGreen.end(), g,
        [this](std::uint16_t i, int level) { return green(palette[i]) < level; });
    std::uint16_t best = byGreen.front();
    int bestDistance = INT32_MAX;
    const auto consider = [&](std::uint16_t i) {
        const int dg = green(palette[i]) - g;
        if (dg * dg >= bestDistance)
            return false;
        const int d = distance(rgb, palette[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
        return true;
    };
    for (auto up = start; up != byGreen.end() && consider(*up); ++up) { }
    for (auto down = start; down != byGreen.begin() && consider(*(down - 1)); --down) { }
    return best;
}

int writeGifBytes(GifFileType* gif, const GifByteType* data, int count)
{
    auto* sink = static_cast<FileSink*>(gif->UserData);
    sink->write(data, std::size_t(count));
    return sink->failed() ? 0 : count;
}

class GifWriter {
public:
    explicit GifWriter(FileSink& sink)
        : sink(sink)
    {
        int error = 0;
        gif = EGifOpen(&sink, writeGifBytes, &error);
        if (!gif)
            throw PlatformError(gifErrorText(error));
        EGifSetGifVersion(gif, true);
    }
    ~GifWriter()
    {
        if (gif)
            EGifCloseFile(gif, nullptr);
        GifFreeMapObject(map);
    }
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    void write(const TBitmap& bitmap, GifPalette& palette)
    {
        const std::vector<std::uint32_t>& colours = palette.colours();
        const int bits = std::max(1, GifBitSize(int(colours.size())));
        std::vector<GifColorType> table(std::size_t(1) << bits, GifColorType { 0, 0, 0 });
        for (std::size_t i = 0; i < colours.size(); ++i)
            table[i] = { GifByteType(colours[i] >> 16), GifByteType(colours[i] >> 8),
                GifByteType(colours[i]) };
        map = GifMakeMapObject(int(table.size()), table.data());
        if (!map)
            throw PlatformError(QStringLiteral("Not enough memory to write the GIF file"));
        check(EGifPutScreenDesc(gif, bitmap.Width(), bitmap.Height(), 8, 0, map));
        check(EGifPutImageDesc(gif, 0, 0, bitmap.Width(), bitmap.Height(), false, nullptr));
        std::vector<GifPixelType> line(std::size_t(bitmap.Width()));
        const int step = pixelStep(bitmap);
        for (int y = 0; y < bitmap.Height(); ++y) {
            const std::uint8_t* p = bitmap.ScanLine(y);
            for (int x = 0; x < bitmap.Width(); ++x, p += step)
                line[std::size_t(x)] = palette.indexOf(rgbAt(p));
            check(EGifPutLine(gif, line.data(), bitmap.Width()));
        }
        GifFileType* closing = gif;
        gif = nullptr;
        int error = 0;
        if (EGifCloseFile(closing, &error) == GIF_ERROR)
            fail(error);
    }

private:
    void check(int result) const
    {
        if (result == GIF_ERROR)
            fail(gif->Error);
    }
    // A failing sink is reported by its owner with the system's reason; anything else here.
    void fail(int error) const
    {
        if (sink.failed())
            throw SinkFailed {};
        throw PlatformError(gifErrorText(error));
    }

public:
    struct SinkFailed { };

private:
    FileSink& sink;
    GifFileType* gif = nullptr;
    ColorMapObject* map = nullptr;
};

} // namespace

std::unique_ptr<TBitmap> decodeGif(ByteSource& file) { return GifReader(file).firstFrame(); }

void encodeGif(const TBitmap& bitmap, FileSink& sink)
{
    checkEncodable(bitmap);
    if (bitmap.Width() > 65535 || bitmap.Height() > 65535)
        throw PlatformError(QStringLiteral("The image is too large for a GIF file"));
    GifPalette palette;
    if (!palette.collectExact(bitmap))
        palette.buildMedianCut(bitmap);
    try {
        GifWriter(sink).write(bitmap, palette);
    } catch (const GifWriter::SinkFailed&) {
        // left in the sink for writeFileAtomically to report
    }
}
