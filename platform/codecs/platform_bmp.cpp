// SPDX-License-Identifier: GPL-3.0-or-later
// BMP, our own code: a strict reader for the layouts in use (OS/2 core and Windows headers up to
// V5; 1, 4, 8-bit palettes, RLE4, RLE8, 16 and 32-bit bit fields, 24 and 32-bit), the same reader
// for the bitmaps inside icons, and a 24-bit writer. Every header field is checked against the
// file's size before it is used; the file is read front to back: headers and palette, then the
// rows.
#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::uint32_t biRgb = 0, biRle8 = 1, biRle4 = 2, biBitfields = 3, biAlphaBitfields = 6;

// A header field that no BMP writer would store, or data cut short.
[[noreturn]] void damaged() { throw PlatformError(ErrorKind::Damaged); }

std::int32_t i32(ByteSpan f, std::size_t at) { return std::int32_t(littleEndian32(f, at)); }

// One colour channel held in a bit field of a 16 or 32-bit pixel.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t maximum = 0;

    explicit Channel(std::uint32_t m = 0)
        : mask(m)
        , shift(m ? std::countr_zero(m) : 0)
        , maximum(m >> shift)
    {
    }
    std::uint8_t scale(std::uint32_t pixel) const
    {
        const std::uint64_t v = (pixel & mask) >> shift;
        return std::uint8_t((v * 255 + maximum / 2) / maximum);
    }
};

struct BmpLayout {
    std::size_t infoAt = fileHeaderSize; // where the info header starts (0 in an icon)
    std::size_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = biRgb;
    std::uint32_t imageSize = 0;
    std::uint32_t coloursUsed = 0;
    std::array<std::uint32_t, 4> masks {}; // red, green, blue, alpha
    std::size_t masksEnd = 0; // first byte after the headers and any separate masks
    std::size_t dataOffset = 0;
    std::uint64_t fileSize = 0; // from the start of the file, or of the icon's image
    bool iconMask = false; // an icon's bitmap: its transparency mask follows the rows
    int paletteEntrySize = 4;
};

// Reads exactly count bytes; truncated (or the read's own failure) otherwise.
void readExactly(ByteSource& file, std::uint8_t* out, std::size_t count)
{
    if (file.read(out, count) != count) {
        file.throwIfFailed();
        damaged();
    }
}

// The first bytes of the file, or of an icon's image (headers, masks, palette), read as far as
// each step needs, so offsets into it are offsets from that start.
class BmpHead {
public:
    explicit BmpHead(ByteSource& file)
        : file(file)
    {
    }
    // Reads on until the first `end` bytes are held; truncated when the file ends first. The
    // span is valid until the next upTo.
    ByteSpan upTo(std::size_t end)
    {
        const std::size_t held = bytes.size();
        if (end > held) {
            bytes.resize(end);
            readExactly(file, bytes.data() + held, end - held);
        }
        return bytes;
    }
    // Valid until the next upTo.
    ByteSpan held() const { return bytes; }

private:
    ByteSource& file;
    std::vector<std::uint8_t> bytes;
};

bool validBitCount(int bits, std::uint32_t compression)
{
    switch (compression) {
    case biRgb:
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case biRle8:
        return bits == 8;
    case biRle4:
        return bits == 4;
    case biBitfields:
    case biAlphaBitfields:
        return bits == 16 || bits == 32;
    default:
        return false;
    }
}

void readCoreHeader(ByteSpan f, BmpLayout& l)
{
    l.width = littleEndian16(f, l.infoAt + 4);
    l.height = littleEndian16(f, l.infoAt + 6);
    if (littleEndian16(f, l.infoAt + 8) != 1)
        damaged(); // planes
    l.bitCount = littleEndian16(f, l.infoAt + 10);
    l.paletteEntrySize = 3;
    if (l.bitCount != 1 && l.bitCount != 4 && l.bitCount != 8 && l.bitCount != 24)
        damaged(); // bits per pixel
}

void readMasks(BmpHead& head, BmpLayout& l)
{
    // V3 and later headers carry an alpha mask; a plain header is followed by 3 masks, or 4
    // with alpha bit fields; the V2 header holds no alpha mask.
    const bool alpha = l.compression == biAlphaBitfields;
    const std::size_t count = l.headerSize >= 56 || (l.headerSize == 40 && alpha) ? 4 : 3;
    const std::size_t at = l.infoAt + 40;
    if (l.headerSize == 40)
        l.masksEnd += count * 4;
    const ByteSpan f = head.upTo(l.masksEnd);
    for (std::size_t i = 0; i < count; ++i)
        l.masks[i] = littleEndian32(f, at + 4 * i);

    const std::uint32_t limit = l.bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t m = l.masks[i];
        const bool contiguous = m == 0 || std::has_single_bit((m >> std::countr_zero(m)) + 1ull);
        if ((i < 3 && m == 0) || !contiguous || (m & ~limit) || (m & seen))
            damaged(); // colour masks
        seen |= m;
    }
}

void defaultMasks(BmpLayout& l)
{
    if (l.bitCount == 16)
        l.masks = { 0x7C00, 0x03E0, 0x001F, 0 };
    else if (l.bitCount == 32)
        l.masks = { 0xFF0000, 0x00FF00, 0x0000FF, 0 };
}

void readInfoHeader(BmpHead& head, BmpLayout& l)
{
    const ByteSpan f = head.held();
    const std::size_t at = l.infoAt;
    l.width = i32(f, at + 4);
    const std::int32_t height = i32(f, at + 8);
    l.topDown = height < 0;
    l.height = l.topDown ? -std::int64_t(height) : height;
    if (littleEndian16(f, at + 12) != 1)
        damaged(); // planes
    l.bitCount = littleEndian16(f, at + 14);
    l.compression = littleEndian32(f, at + 16);
    l.imageSize = littleEndian32(f, at + 20);
    l.coloursUsed = littleEndian32(f, at + 32);
    const bool os2 = l.headerSize == 64; // OS/2 2.x reuses 3 and 4 for Huffman and RLE24
    if ((os2 && l.compression > biRle4) || !validBitCount(l.bitCount, l.compression))
        throw PlatformError(ErrorKind::Unsupported); // bits per pixel, compression
    if (l.topDown && (l.compression == biRle8 || l.compression == biRle4))
        damaged(); // top-down compressed rows
    if (l.compression == biBitfields || l.compression == biAlphaBitfields)
        readMasks(head, l);
    else
        defaultMasks(l);
}

std::uint64_t rowBytes(const BmpLayout& l)
{
    return (std::uint64_t(l.width) * std::uint64_t(l.bitCount) + 31) / 32 * 4;
}

std::uint64_t lastRowBytes(const BmpLayout& l)
{
    return (std::uint64_t(l.width) * std::uint64_t(l.bitCount) + 7) / 8;
}

// Uncompressed rows must all be in the file (the last one may lack its padding).
void checkUncompressedSize(const BmpLayout& l)
{
    if (l.fileSize - l.dataOffset < rowBytes(l) * std::uint64_t(l.height - 1) + lastRowBytes(l))
        damaged();
}

// The palette entries a Windows header counts: all of them when it says 0.
std::size_t declaredColours(const BmpLayout& l)
{
    if (l.bitCount > 8)
        return 0;
    const std::size_t full = std::size_t(1) << l.bitCount;
    return l.coloursUsed == 0 ? full : std::min<std::size_t>(l.coloursUsed, full);
}

BmpLayout readLayout(ByteSource& file, BmpHead& head)
{
    const ByteSpan start = head.upTo(std::size_t(std::min<std::uint64_t>(file.size(), 2)));
    if (start.size() < 2 || start[0] != 'B' || start[1] != 'M')
        throw PlatformError(ErrorKind::WrongFormat, QStringLiteral("BMP"));
    if (file.size() < fileHeaderSize + 4)
        damaged();
    BmpLayout l;
    l.fileSize = file.size();
    l.headerSize = littleEndian32(head.upTo(fileHeaderSize + 4), 14);
    const std::size_t h = l.headerSize;
    if (h != 12 && h != 40 && h != 52 && h != 56 && h != 64 && h != 108 && h != 124)
        throw PlatformError(ErrorKind::Unsupported); // header size
    l.masksEnd = fileHeaderSize + h;
    const ByteSpan f = head.upTo(l.masksEnd);
    if (h == 12)
        readCoreHeader(f, l);
    else
        readInfoHeader(head, l);
    l.dataOffset = littleEndian32(head.held(), 10); // the masks may have moved the held bytes
    if (l.dataOffset < l.masksEnd || l.dataOffset > l.fileSize)
        damaged(); // pixel data offset
    checkPictureSize(l.width, l.height);
    if (l.compression != biRle8 && l.compression != biRle4)
        checkUncompressedSize(l);
    return l;
}

// An icon's bitmap: a Windows info header with no file header before it, its height counting
// the colour rows and then as many rows of the 1-bit transparency mask, the palette it counts,
// then the rows. Its size is the header's, whatever the icon's directory claims.
BmpLayout readIconLayout(ByteSource& file, BmpHead& head)
{
    BmpLayout l;
    l.infoAt = 0;
    l.fileSize = file.remaining();
    l.iconMask = true;
    l.headerSize = littleEndian32(head.upTo(4), 0);
    const std::size_t h = l.headerSize;
    if (h != 40 && h != 52 && h != 56 && h != 108 && h != 124)
        throw PlatformError(ErrorKind::Unsupported); // header size
    l.masksEnd = h;
    head.upTo(h);
    readInfoHeader(head, l);
    if (l.compression == biRle8 || l.compression == biRle4)
        throw PlatformError(ErrorKind::Unsupported); // the mask would have no place
    if (l.topDown || l.height % 2 != 0)
        damaged(); // height
    l.height /= 2;
    if (l.bitCount == 32 && l.compression == biRgb)
        l.masks[3] = 0xFF000000u; // an icon's fourth byte is alpha
    l.dataOffset = l.masksEnd + declaredColours(l) * 4;
    checkPictureSize(l.width, l.height);
    if (l.dataOffset > l.fileSize)
        damaged();
    checkUncompressedSize(l);
    return l;
}

// The palette entries that lie between the headers and the pixels; indices past them read black.
// A Windows header says how many entries there are (all of them when it says 0), so pixels that
// start among them are damage: read from there they would lose their colours in silence. The
// OS/2 core header has no count, and its palette ends where the pixels start.
std::vector<std::uint32_t> readPalette(BmpHead& head, const BmpLayout& l)
{
    std::vector<std::uint32_t> palette;
    if (l.bitCount > 8)
        return palette;
    const std::size_t full = std::size_t(1) << l.bitCount;
    const std::size_t declared = declaredColours(l);
    const std::size_t room = (l.dataOffset - l.masksEnd) / std::size_t(l.paletteEntrySize);
    if (l.headerSize != 12 && room < declared)
        damaged(); // pixel data offset
    const std::size_t count = std::min(declared, room);
    const ByteSpan f = head.upTo(l.masksEnd + count * std::size_t(l.paletteEntrySize));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = l.masksEnd + i * std::size_t(l.paletteEntrySize);
        palette.push_back(wordFrom24(&f[at]));
    }
    palette.resize(full, 0xFF000000u);
    return palette;
}

std::uint32_t* pictureRow(TBitmap& bitmap, const BmpLayout& l, std::int64_t fileRow)
{
    const std::int64_t y = l.topDown ? fileRow : l.height - 1 - fileRow;
    return reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(int(y)));
}

void decodeIndexedRow(const std::uint8_t* src, std::uint32_t* dst, const BmpLayout& l,
    const std::vector<std::uint32_t>& palette)
{
    const int bits = l.bitCount;
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (std::int64_t x = 0; x < l.width; ++x) {
        const int shift = 8 - bits * int(x % perByte + 1);
        dst[x] = palette[(src[x / perByte] >> shift) & mask];
    }
}

void decodeFieldRow(const std::uint8_t* src, std::uint32_t* dst, const BmpLayout& l)
{
    const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
    const int bytes = l.bitCount / 8;
    for (std::int64_t x = 0; x < l.width; ++x, src += bytes) {
        const std::uint32_t v = bytes == 2 ? littleEndian16(ByteSpan(src, 2), 0)
                                           : littleEndian32(ByteSpan(src, 4), 0);
        const std::uint32_t a = alpha.mask ? alpha.scale(v) : 255u;
        dst[x] = (a << 24) | (std::uint32_t(red.scale(v)) << 16)
            | (std::uint32_t(green.scale(v)) << 8) | blue.scale(v);
    }
}

// A 32-bit file whose alpha field is zero everywhere was written without real transparency:
// opaque, and false. True when some pixel has alpha.
bool keepsItsAlpha(TBitmap& bitmap)
{
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x)
            if (row[4 * x + 3] != 0)
                return true;
    }
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x)
            row[4 * x + 3] = 255;
    }
    return false;
}

// An icon's 1-bit mask after its rows (the last one padded too), bottom-up: a set bit makes its
// pixel transparent.
void applyIconMask(ByteSource& file, const BmpLayout& l, TBitmap& bitmap)
{
    if (!file.skip(rowBytes(l) - lastRowBytes(l)))
        damaged();
    std::vector<std::uint8_t> row((std::uint64_t(l.width) + 31) / 32 * 4);
    for (std::int64_t r = 0; r < l.height; ++r) {
        readExactly(file, row.data(), row.size());
        std::uint32_t* dst = pictureRow(bitmap, l, r);
        for (std::int64_t x = 0; x < l.width; ++x)
            if (row[std::size_t(x / 8)] & (0x80 >> (x % 8)))
                dst[x] &= 0x00FFFFFFu;
    }
}

// Returns true when the pixels carry their own alpha.
bool decodeUncompressed(ByteSource& file, const BmpLayout& l, TBitmap& bitmap,
    const std::vector<std::uint32_t>& palette)
{
    std::vector<std::uint8_t> row(rowBytes(l));
    for (std::int64_t r = 0; r < l.height; ++r) {
        readExactly(file, row.data(), r + 1 < l.height ? row.size() : lastRowBytes(l));
        const std::uint8_t* src = row.data();
        std::uint32_t* dst = pictureRow(bitmap, l, r);
        if (l.bitCount <= 8)
            decodeIndexedRow(src, dst, l, palette);
        else if (l.bitCount == 24)
            rowTo32(src, reinterpret_cast<std::uint8_t*>(dst), int(l.width));
        else
            decodeFieldRow(src, dst, l);
    }
    return l.masks[3] != 0 && keepsItsAlpha(bitmap);
}

// Run-length rows, bottom-up. Pixels the stream skips (deltas, early line ends) stay
// transparent. Runs are clipped to the picture; a stream that ends before its end-of-bitmap
// mark is truncated.
class RleDecoder {
public:
    RleDecoder(ByteSource& file, std::uint64_t length, const BmpLayout& l,
        const std::vector<std::uint32_t>& palette, TBitmap& bitmap)
        : file(file)
        , left(length)
        , layout(l)
        , palette(palette)
        , bitmap(bitmap)
        , fourBit(l.compression == biRle4)
    {
    }

    void run()
    {
        while (row < layout.height) {
            const std::uint8_t count = next();
            const std::uint8_t value = next();
            if (count > 0)
                putRun(count, value);
            else if (value == 0)
                endLine();
            else if (value == 1)
                return;
            else if (value == 2)
                delta();
            else
                putAbsolute(value);
        }
    }

private:
    std::uint8_t next()
    {
        std::uint8_t byte = 0;
        if (left == 0 || !file.readByte(byte)) {
            file.throwIfFailed();
            damaged();
        }
        --left;
        return byte;
    }

    std::int64_t visible(std::int64_t count) const
    {
        return std::clamp<std::int64_t>(layout.width - x, 0, count);
    }

    // Where the next pixel goes; only while x lies inside the row.
    std::uint32_t* here() { return pictureRow(bitmap, layout, row) + x; }

    void putRun(int count, std::uint8_t value)
    {
        const std::int64_t shown = visible(count);
        if (shown > 0) {
            std::uint32_t* out = here();
            for (std::int64_t i = 0; i < shown; ++i)
                out[i] = palette[fourBit ? (i % 2 == 0 ? value >> 4 : value & 15) : value];
        }
        x += count;
    }

    void putAbsolute(int count)
    {
        const std::size_t bytes = fourBit ? std::size_t(count + 1) / 2 : std::size_t(count);
        const std::size_t padded = (bytes + 1) & ~std::size_t(1);
        std::array<std::uint8_t, 256> src;
        if (left < padded)
            damaged();
        readExactly(file, src.data(), padded);
        left -= padded;
        const std::int64_t shown = visible(count);
        if (shown > 0) {
            std::uint32_t* out = here();
            for (std::int64_t i = 0; i < shown; ++i)
                out[i]
                    = palette[fourBit ? (i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 15) : src[i]];
        }
        x += count;
    }

    void endLine()
    {
        x = 0;
        ++row;
    }

    void delta()
    {
        x += next();
        row += next();
    }

    ByteSource& file;
    std::uint64_t left; // bytes of the stream not yet read
    const BmpLayout& layout;
    const std::vector<std::uint32_t>& palette;
    TBitmap& bitmap;
    const bool fourBit;
    std::int64_t x = 0;
    std::int64_t row = 0; // counted from the bottom
};

void decodeRle(ByteSource& file, const BmpLayout& l, TBitmap& bitmap,
    const std::vector<std::uint32_t>& palette)
{
    std::uint64_t length = l.fileSize - l.dataOffset;
    if (l.imageSize != 0)
        length = std::min<std::uint64_t>(length, l.imageSize);
    RleDecoder(file, length, l, palette, bitmap).run();
}

void putLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}

// The palette, then the rows from the data offset (and an icon's mask after them).
DecodedPicture decodeLaidOut(ByteSource& file, BmpHead& head, const BmpLayout& layout)
{
    const std::vector<std::uint32_t> palette = readPalette(head, layout);
    if (!file.skip(layout.dataOffset - head.held().size()))
        damaged();
    std::unique_ptr<TBitmap> bitmap = newPicture(layout.width, layout.height);
    if (layout.compression == biRle8 || layout.compression == biRle4)
        decodeRle(file, layout, *bitmap, palette);
    else if (!decodeUncompressed(file, layout, *bitmap, palette) && layout.iconMask)
        applyIconMask(file, layout, *bitmap);
    return { std::move(bitmap) };
}

} // namespace

DecodedPicture decodeBmp(ByteSource& file)
{
    BmpHead head(file);
    const BmpLayout layout = readLayout(file, head);
    return decodeLaidOut(file, head, layout);
}

DecodedPicture decodeIconBitmap(ByteSource& file)
{
    BmpHead head(file);
    const BmpLayout layout = readIconLayout(file, head);
    return decodeLaidOut(file, head, layout);
}

void encodeBmp(const TBitmap& bitmap, FileSink& sink)
{
    checkEncodable(bitmap);
    const std::uint64_t rowBytes = std::uint64_t(bytesPerLine(pf24bit, bitmap.Width()));
    const std::uint64_t imageBytes = rowBytes * std::uint64_t(bitmap.Height());
    const std::uint64_t fileBytes = 54 + imageBytes;
    if (fileBytes > std::numeric_limits<std::uint32_t>::max())
        throw PlatformError(ErrorKind::TooLargeForFormat, QStringLiteral("BMP"));

    std::array<std::uint8_t, 54> header {};
    header[0] = 'B';
    header[1] = 'M';
    putLittleEndian(&header[2], std::uint32_t(fileBytes), 4);
    putLittleEndian(&header[10], 54, 4);
    putLittleEndian(&header[14], 40, 4);
    putLittleEndian(&header[18], std::uint32_t(bitmap.Width()), 4);
    putLittleEndian(&header[22], std::uint32_t(bitmap.Height()), 4);
    putLittleEndian(&header[26], 1, 2);
    putLittleEndian(&header[28], 24, 2);
    putLittleEndian(&header[34], std::uint32_t(imageBytes), 4);
    sink.write(header.data(), header.size());

    std::vector<std::uint8_t> row(rowBytes, 0);
    for (int y = bitmap.Height() - 1; y >= 0 && !sink.failed(); --y) {
        if (bitmap.PixelFormat() == pf32bit)
            rowTo24(bitmap.ScanLine(y), row.data(), bitmap.Width());
        else
            std::memcpy(row.data(), bitmap.ScanLine(y), std::size_t(bitmap.Width()) * 3);
        sink.write(row.data(), row.size());
        reportProgress(std::uint64_t(bitmap.Height() - y), std::uint64_t(bitmap.Height()));
    }
}
