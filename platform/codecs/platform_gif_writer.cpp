// SPDX-License-Identifier: GPL-3.0-or-later
// GIF writing through giflib: a picture of at most 256 colours is stored exactly; any other is
// reduced to a 256-colour median-cut palette and every pixel written with its nearest colour.
#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"
#include "platform_gif_lzw.h"
#include "platform_gif_messages.h"
#include "platform_ordered_work.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

std::uint32_t rgbAt(const std::uint8_t* p)
{
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

int channel(std::uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

// --- few colours: stored exactly ------------------------------------------------------------

constexpr int maxWorkers = 8;
constexpr int rowsPerItem = 64; // rows a worker takes at a time

std::size_t itemsOf(const TBitmap& bitmap)
{
    return std::size_t((bitmap.Height() + rowsPerItem - 1) / rowsPerItem);
}

// The distinct colours of a picture in the order they first appear, while there are at most 256,
// found through a small open-addressed table. Bands of rows are counted on worker threads, each
// into a table of its own, and their colours joined in the bands' order.
class ExactColours {
public:
    ExactColours() { keys.fill(empty); }

    // False when the picture has a 257th colour.
    bool collect(const TBitmap& bitmap)
    {
        const std::size_t items = itemsOf(bitmap);
        std::vector<std::unique_ptr<ExactColours>> bands(items);
        bool few = true;
        const auto count = [&](std::size_t item, int) {
            auto band = std::make_unique<ExactColours>();
            const int first = int(item) * rowsPerItem;
            if (band->collectRows(bitmap, first, std::min(bitmap.Height(), first + rowsPerItem)))
                bands[item] = std::move(band);
        };
        const auto join = [&](std::size_t item) {
            few = bands[item] != nullptr;
            for (std::size_t i = 0; few && i < bands[item]->palette.size(); ++i)
                few = add(bands[item]->palette[i]);
            bands[item].reset();
            return few;
        };
        if (!orderedWork(items, items, maxWorkers, count, join) && few)
            throw std::bad_alloc();
        return few;
    }

    // Row y as indices; only for a picture whose colours were collected. A run of one colour
    // is looked up once.
    void row(const TBitmap& bitmap, int y, std::uint8_t* out) const
    {
        const std::uint8_t* p = bitmap.ScanLine(y);
        const int step = bytesPerPixel(bitmap.PixelFormat());
        std::uint32_t previous = empty;
        std::uint8_t index = 0;
        for (int x = 0; x < bitmap.Width(); ++x, p += step) {
            const std::uint32_t rgb = rgbAt(p);
            if (rgb != previous) {
                previous = rgb;
                index = values[slotOf(rgb)];
            }
            out[x] = index;
        }
    }

    const std::vector<std::uint32_t>& colours() const { return palette; }

private:
    // False for a 257th colour.
    bool add(std::uint32_t rgb)
    {
        const std::size_t slot = slotOf(rgb);
        if (keys[slot] == rgb)
            return true;
        if (palette.size() == 256)
            return false;
        keys[slot] = rgb;
        values[slot] = std::uint8_t(palette.size());
        palette.push_back(rgb);
        return true;
    }

    bool collectRows(const TBitmap& bitmap, int first, int end)
    {
        const int step = bytesPerPixel(bitmap.PixelFormat());
        std::uint32_t previous = empty;
        for (int y = first; y < end; ++y) {
            const std::uint8_t* p = bitmap.ScanLine(y);
            for (int x = 0; x < bitmap.Width(); ++x, p += step) {
                const std::uint32_t rgb = rgbAt(p);
                if (rgb != previous && !add(rgb))
                    return false;
                previous = rgb;
            }
        }
        return true;
    }

    static constexpr std::size_t tableSize = 1024; // a power of two, four times 256
    static constexpr std::uint32_t empty = 0xFFFFFFFFu; // no $RRGGBB colour
    // The colour's slot, or the empty one where it would go.
    std::size_t slotOf(std::uint32_t rgb) const
    {
        std::size_t slot = (rgb * 2654435761u) >> 22;
        while (keys[slot] != rgb && keys[slot] != empty)
            slot = (slot + 1) & (tableSize - 1);
        return slot;
    }
    std::array<std::uint32_t, tableSize> keys;
    std::array<std::uint8_t, tableSize> values {};
    std::vector<std::uint32_t> palette;
};

// --- many colours: median cut ---------------------------------------------------------------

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

// The occupied cells in the order of their index. The count runs over compact grids, one for
// each worker thread, added up at the end: 16 bytes a cell, the colours' low two bits summed (a
// cell's colours differ only there), 4 MB a grid.
std::vector<Cell> countCells(const TBitmap& bitmap)
{
    struct Counter {
        std::uint32_t count;
        std::array<std::uint32_t, 3> low;
    };
    constexpr std::size_t gridCells = std::size_t(1) << 18;
    const std::size_t items = itemsOf(bitmap);
    std::vector<std::vector<Counter>> grids(std::size_t(threadsFor(maxWorkers, items)));
    const auto count = [&](std::size_t item, int worker) {
        std::vector<Counter>& grid = grids[std::size_t(worker)];
        grid.resize(gridCells);
        const int step = bytesPerPixel(bitmap.PixelFormat());
        const int end = std::min(bitmap.Height(), int(item + 1) * rowsPerItem);
        for (int y = int(item) * rowsPerItem; y < end; ++y) {
            const std::uint8_t* p = bitmap.ScanLine(y);
            for (int x = 0; x < bitmap.Width(); ++x, p += step) {
                Counter& c = grid[(std::size_t(p[2] >> 2) << 12) | (std::size_t(p[1] >> 2) << 6)
                    | (p[0] >> 2)];
                ++c.count;
                c.low[0] += p[2] & 3u;
                c.low[1] += p[1] & 3u;
                c.low[2] += p[0] & 3u;
            }
        }
    };
    if (!orderedWork(items, items, maxWorkers, count, [](std::size_t) { return true; }))
        throw std::bad_alloc();
    // A thread that was given no rows never sized its grid, the first one included.
    std::vector<Counter>& total = grids[0];
    total.resize(gridCells);
    for (std::size_t g = 1; g < grids.size(); ++g)
        for (std::size_t i = 0; i < grids[g].size(); ++i) {
            total[i].count += grids[g][i].count;
            for (int a = 0; a < 3; ++a)
                total[i].low[a] += grids[g][i].low[a];
        }
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < total.size(); ++i) {
        if (total[i].count == 0)
            continue;
        Cell c;
        c.key = { int(i >> 12), int((i >> 6) & 63), int(i & 63) };
        c.count = total[i].count;
        for (int a = 0; a < 3; ++a)
            c.sum[a] = std::uint64_t(c.key[a]) * 4 * c.count + total[i].low[a];
        cells.push_back(c);
    }
    return cells;
}

// Up to 256 colours as $RRGGBB: the boxes of cells split where their error is greatest, each
// box's colour the mean of its pixels.
std::vector<std::uint32_t> medianCut(const TBitmap& bitmap)
{
    std::vector<Cell> cells = countCells(bitmap);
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
    std::vector<std::uint32_t> palette;
    for (const Box& box : boxes) {
        std::array<std::uint64_t, 3> sum {};
        std::uint64_t count = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            count += cells[i].count;
            for (int a = 0; a < 3; ++a)
                sum[a] += cells[i].sum[a];
        }
        const auto mean = [&](int a) { return std::uint32_t((sum[a] + count / 2) / count); };
        palette.push_back((mean(0) << 16) | (mean(1) << 8) | mean(2));
    }
    return palette;
}

// The palette colour nearest to a colour (least squared distance, the lower index on a tie),
// exactly. Colour space is cut into cells, and a cell, when first met, keeps the palette colours
// that can be nearest to some colour inside it: those no farther from the cell than the least of
// their farthest distances from it. The cells come in three sizes, 32, 8 and 4 levels a side;
// each takes its candidates from those of the larger cell around it, which hold all that can
// matter, so only the largest cells ever look at the whole palette. A pixel is looked up in the
// smallest cell, which mostly holds one or two candidates, and holds them itself.
class NearestColour {
public:
    explicit NearestColour(const std::vector<std::uint32_t>& palette)
        : palette(palette)
    {
        for (int level = 0; level < levels; ++level)
            cells[level].assign(std::size_t(1) << (3 * sideBits[level]), notBuilt);
    }

    // Row y of the bitmap as palette indices. Most pixels fall in a cell with one candidate and
    // are done in a first pass without branches; the others are searched in a second.
    void row(const TBitmap& bitmap, int y, std::uint8_t* out)
    {
        const std::uint8_t* p = bitmap.ScanLine(y);
        const int step = bytesPerPixel(bitmap.PixelFormat());
        searched.resize(std::size_t(bitmap.Width()));
        std::size_t toSearch = 0;
        for (int x = 0; x < bitmap.Width(); ++x, p += step) {
            const std::uint32_t rgb = rgbAt(p);
            Range range = cells[levels - 1][cellOf(levels - 1, rgb)];
            if (range == notBuilt)
                range = cellRange(levels - 1, rgb);
            out[x] = std::uint8_t(range);
            searched[toSearch] = std::uint32_t(x);
            toSearch += (range >> 48) != (inlineFlag | 1);
        }
        p = bitmap.ScanLine(y);
        for (std::size_t k = 0; k < toSearch; ++k) {
            const std::uint32_t rgb = rgbAt(p + std::size_t(step) * searched[k]);
            out[searched[k]] = search(rgb, cells[levels - 1][cellOf(levels - 1, rgb)]);
        }
    }

private:
    // A cell's candidates: their first position in `candidates` << 16 | their count. A cell of
    // the smallest size with at most six holds them itself: inlineFlag | count at bit 48, and
    // their palette indices in its low bytes, the first at bit 0.
    using Range = std::uint64_t;
    static constexpr int levels = 3;
    static constexpr int sideBits[levels] = { 3, 5, 6 };
    static constexpr Range notBuilt = ~Range(0);
    static constexpr Range inlineFlag = Range(1) << 14;
    static constexpr std::size_t inlineMost = 6;

    static int distance(std::uint32_t a, std::uint32_t b)
    {
        int total = 0;
        for (int shift : { 16, 8, 0 }) {
            const int d = channel(a, shift) - channel(b, shift);
            total += d * d;
        }
        return total;
    }

    // The nearest among a cell's candidates. Those kept apart are nearest to the cell first: the
    // search stops at one whose distance from the cell exceeds the best distance found.
    std::uint8_t search(std::uint32_t rgb, Range range) const
    {
        if (range >> 48 & inlineFlag) {
            const int count = int(range >> 48 & 7);
            std::uint32_t best = std::uint32_t(range & 0xFF);
            int bestDistance = distance(rgb, palette[best]);
            for (int k = 1; k < count; ++k) {
                const std::uint32_t index = std::uint32_t(range >> (8 * k) & 0xFF);
                const int d = distance(rgb, palette[index]);
                if (d < bestDistance || (d == bestDistance && index < best)) {
                    bestDistance = d;
                    best = index;
                }
            }
            return std::uint8_t(best);
        }
        const std::size_t first = std::size_t(range >> 16), end = first + (range & 0xFFFF);
        std::uint32_t best = candidates[first] & 0xFF;
        int bestDistance = distance(rgb, palette[best]);
        for (std::size_t k = first + 1; k < end && int(candidates[k] >> 8) <= bestDistance; ++k) {
            const std::uint32_t index = candidates[k] & 0xFF;
            const int d = distance(rgb, palette[index]);
            if (d < bestDistance || (d == bestDistance && index < best)) {
                bestDistance = d;
                best = index;
            }
        }
        return std::uint8_t(best);
    }

    static std::size_t cellOf(int level, std::uint32_t rgb)
    {
        const int bits = sideBits[level];
        const int drop = 8 - bits;
        return std::size_t(channel(rgb, 16) >> drop) << (2 * bits)
            | std::size_t(channel(rgb, 8) >> drop) << bits | std::size_t(channel(rgb, 0) >> drop);
    }

    // The candidates of the cell holding rgb at a level, built with those of its parents where
    // not yet.
    [[gnu::noinline]] Range cellRange(int level, std::uint32_t rgb)
    {
        Range& range = cells[level][cellOf(level, rgb)];
        if (range == notBuilt) {
            const Range parent = level > 0 ? cellRange(level - 1, rgb) : wholePalette();
            range = build(level, rgb, parent);
        }
        return range;
    }

    // Every palette colour but repeats of an earlier one, which never win.
    Range wholePalette()
    {
        if (paletteRange == notBuilt) {
            const std::size_t first = candidates.size();
            for (std::uint32_t i = 0; i < palette.size(); ++i)
                if (std::find(palette.begin(), palette.begin() + i, palette[i])
                    == palette.begin() + i)
                    candidates.push_back(i);
            paletteRange = Range(first) << 16 | (candidates.size() - first);
        }
        return paletteRange;
    }

    // Each candidate is (least squared distance from the cell) << 8 | palette index, so that
    // sorting puts them nearest first and, among equals, lower index first.
    Range build(int level, std::uint32_t rgb, Range parent)
    {
        const int drop = 8 - sideBits[level];
        const int side = (1 << drop) - 1;
        int low[3];
        for (int a = 0; a < 3; ++a)
            low[a] = (channel(rgb, 16 - 8 * a) >> drop) << drop;
        const std::size_t from = std::size_t(parent >> 16), to = from + (parent & 0xFFFF);
        std::uint32_t kept[256];
        int count = 0;
        int bound = INT_MAX;
        for (std::size_t k = from; k < to; ++k) {
            const std::uint32_t index = candidates[k] & 0xFF;
            int nearest = 0, farthest = 0;
            for (int a = 0; a < 3; ++a) {
                const int v = channel(palette[index], 16 - 8 * a);
                const int near = std::max(0, low[a] - v) + std::max(0, v - (low[a] + side));
                const int far = std::max(std::abs(v - low[a]), std::abs(v - (low[a] + side)));
                nearest += near * near;
                farthest += far * far;
            }
            bound = std::min(bound, farthest);
            // Those already beyond the bound so far stay beyond it.
            if (nearest <= bound)
                kept[count++] = std::uint32_t(nearest) << 8 | index;
        }
        const std::size_t first = candidates.size();
        for (int k = 0; k < count; ++k)
            if (int(kept[k] >> 8) <= bound)
                candidates.push_back(kept[k]);
        std::sort(candidates.begin() + std::ptrdiff_t(first), candidates.end());
        const std::size_t n = candidates.size() - first;
        if (level < levels - 1 || n > inlineMost)
            return Range(first) << 16 | n;
        Range held = (inlineFlag | n) << 48;
        for (std::size_t k = 0; k < n; ++k)
            held |= Range(candidates[first + k] & 0xFF) << (8 * k);
        candidates.resize(first);
        return held;
    }

    const std::vector<std::uint32_t>& palette;
    std::vector<Range> cells[levels];
    std::vector<std::uint32_t> candidates;
    std::vector<std::uint32_t> searched; // columns of the row being mapped that need a search
    Range paletteRange = notBuilt;
};

// --- the file -------------------------------------------------------------------------------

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
            throw gifWriteError(error);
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

    // The screen and image descriptors with colours as the one colour table.
    void begin(const TBitmap& bitmap, const std::vector<std::uint32_t>& colours)
    {
        const int bits = std::max(1, GifBitSize(int(colours.size())));
        std::vector<GifColorType> table(std::size_t(1) << bits, GifColorType { 0, 0, 0 });
        for (std::size_t i = 0; i < colours.size(); ++i)
            table[i] = { GifByteType(colours[i] >> 16), GifByteType(colours[i] >> 8),
                GifByteType(colours[i]) };
        map = GifMakeMapObject(int(table.size()), table.data());
        if (!map)
            throw std::bad_alloc();
        check(EGifPutScreenDesc(gif, bitmap.Width(), bitmap.Height(), 8, 0, map));
        check(EGifPutImageDesc(gif, 0, 0, bitmap.Width(), bitmap.Height(), false, nullptr));
        lzw.emplace(std::max(2, bits)); // giflib's minimum code size, written with the descriptor
    }

    // The next row's colour indices.
    void putLine(const std::uint8_t* line, int width)
    {
        lzw->add(line, std::size_t(width));
        putBlocks();
    }

    void finish()
    {
        lzw->finish();
        putBlocks();
        check(EGifPutCodeNext(gif, nullptr)); // the empty block that ends the image data
        GifFileType* closing = gif;
        gif = nullptr;
        int error = 0;
        if (EGifCloseFile(closing, &error) == GIF_ERROR)
            fail(error);
    }

    struct SinkFailed { };

private:
    void putBlocks()
    {
        lzw->takeBlocks([this](const std::uint8_t* block) { check(EGifPutCodeNext(gif, block)); });
    }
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
        throw gifWriteError(error);
    }

    FileSink& sink;
    GifFileType* gif = nullptr;
    ColorMapObject* map = nullptr;
    std::optional<GifLzwEncoder> lzw; // the image data, coded here rather than by giflib
};

using RowIndexer = std::function<void(int y, std::uint8_t* out, int worker)>;

// Every row as colour indices by index(y, out, worker) on worker threads, each row coded and
// written in order as it comes.
void writeRows(const TBitmap& bitmap, GifWriter& gif, const RowIndexer& index)
{
    const std::size_t items = itemsOf(bitmap);
    const std::size_t workers = std::size_t(threadsFor(maxWorkers, items));
    const std::size_t width = std::size_t(bitmap.Width());
    std::vector<std::vector<std::uint8_t>> buffers(2 * workers);
    const auto map = [&](std::size_t item, int worker) {
        std::vector<std::uint8_t>& slot = buffers[item % buffers.size()];
        slot.resize(width * rowsPerItem);
        const int first = int(item) * rowsPerItem;
        for (int y = first; y < std::min(bitmap.Height(), first + rowsPerItem); ++y)
            index(y, slot.data() + std::size_t(y - first) * width, worker);
    };
    const auto write = [&](std::size_t item) {
        std::vector<std::uint8_t>& slot = buffers[item % buffers.size()];
        const int first = int(item) * rowsPerItem;
        for (int y = first; y < std::min(bitmap.Height(), first + rowsPerItem); ++y)
            gif.putLine(slot.data() + std::size_t(y - first) * width, bitmap.Width());
        reportProgress(std::uint64_t(first + rowsPerItem), std::uint64_t(bitmap.Height()));
        return true;
    };
    if (!orderedWork(items, buffers.size(), maxWorkers, map, write))
        throw std::bad_alloc();
}

// Every pixel with its nearest palette colour, each worker with its own cells.
void writeNearest(const TBitmap& bitmap, const std::vector<std::uint32_t>& palette, GifWriter& gif)
{
    std::vector<std::unique_ptr<NearestColour>> nearest(
        std::size_t(threadsFor(maxWorkers, itemsOf(bitmap))));
    writeRows(bitmap, gif, [&](int y, std::uint8_t* out, int worker) {
        auto& mine = nearest[std::size_t(worker)];
        if (!mine)
            mine = std::make_unique<NearestColour>(palette);
        mine->row(bitmap, y, out);
    });
}

} // namespace

void encodeGif(const TBitmap& bitmap, FileSink& sink)
{
    checkEncodable(bitmap);
    if (bitmap.Width() > 65535 || bitmap.Height() > 65535)
        throw PlatformError(ErrorKind::TooLargeForFormat, QStringLiteral("GIF"));
    try {
        GifWriter gif(sink);
        ExactColours exact;
        if (exact.collect(bitmap)) {
            gif.begin(bitmap, exact.colours());
            writeRows(
                bitmap, gif, [&](int y, std::uint8_t* out, int) { exact.row(bitmap, y, out); });
        } else {
            const std::vector<std::uint32_t> palette = medianCut(bitmap);
            gif.begin(bitmap, palette);
            writeNearest(bitmap, palette, gif);
        }
        gif.finish();
    } catch (const GifWriter::SinkFailed&) {
        // left in the sink for writeFileAtomically to report
    } catch (const std::bad_alloc&) {
        throw OutOfMemory();
    }
}
