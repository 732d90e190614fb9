// SPDX-License-Identifier: GPL-3.0-or-later
// The chunks this reader accepts are those libpng reads without a fatal error and without a
// choice of its own: a valid IHDR first (not interlaced, within libpng's size limits), then
// any ancillary chunks within libpng's length limit, which are passed over (their CRCs do not
// matter to libpng either), one well-formed PLTE for a palette image, one well-formed tRNS, and
// the image data, whose every CRC must be right. The image data must inflate to exactly the
// rows the header promises, Adler-32 included. A stream that libdeflate inflates but zlib would
// refuse for its window size is left to libpng too.
//
// The filtered rows are inflated into the tail of the bitmap itself, which holds them when a
// pixel's stored bits are no more than its 32 in the bitmap (filter bytes included); each row is
// restored into a small buffer beside the one above and converted into its place at the front.
// A converted row ends no later than the next filtered row begins, so nothing is overwritten
// before it is read. At most the picture and the image data are held at once: the front of the
// bitmap is first written after the image data has gone.
//
// The eXIf chunk gives the picture's orientation; another chunk the editor comes to need (its
// metadata) is read where readChunkBeforeData passes chunks over.
#include "platform_png_direct.h"

#include "platform_codecs_internal.h"
#include "platform_exif.h"
#include "platform_memory.h"
#include "platform_pages_ahead.h"
#include "platform_png_unfilter.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr std::uint8_t pngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

constexpr std::uint32_t chunkType(const char (&name)[5])
{
    return std::uint32_t(name[0]) << 24 | std::uint32_t(name[1]) << 16 | std::uint32_t(name[2]) << 8
        | std::uint32_t(name[3]);
}

constexpr std::uint32_t typeIHDR = chunkType("IHDR");
constexpr std::uint32_t typePLTE = chunkType("PLTE");
constexpr std::uint32_t typeTRNS = chunkType("tRNS");
constexpr std::uint32_t typeIDAT = chunkType("IDAT");
constexpr std::uint32_t typeEXIF = chunkType("eXIf");
constexpr std::uint32_t typeIEND = chunkType("IEND");

// libpng's limits as this build of it sets them: a side of at most this many pixels, and the
// longest chunk it buffers (less for a short file, longestHeldChunk); longer chunks it may treat
// in ways of its own, so they are left to it.
constexpr std::uint32_t libpngWidest = PNG_USER_WIDTH_MAX;
constexpr std::uint32_t libpngTallest = PNG_USER_HEIGHT_MAX;
constexpr std::uint32_t libpngLongestChunk = PNG_USER_CHUNK_MALLOC_MAX;

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct Chunk {
    std::uint32_t length = 0;
    std::uint32_t type = 0;
};

bool isLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// False at the end of the file, and for a header libpng refuses.
bool readChunkHeader(ByteSource& file, Chunk& chunk)
{
    std::uint8_t bytes[8];
    if (file.read(bytes, sizeof bytes) != sizeof bytes)
        return false;
    chunk.length = bigEndian32(bytes);
    chunk.type = bigEndian32(bytes + 4);
    return chunk.length <= 0x7FFFFFFFu && std::all_of(bytes + 4, bytes + 8, isLetter);
}

bool isCritical(std::uint32_t type) { return (type & 0x20000000u) == 0; }

std::uint32_t crcOf(std::uint32_t type, const std::uint8_t* data, std::size_t length)
{
    const std::uint8_t name[4] = { std::uint8_t(type >> 24), std::uint8_t(type >> 16),
        std::uint8_t(type >> 8), std::uint8_t(type) };
    return std::uint32_t(libdeflate_crc32(libdeflate_crc32(0, name, 4), data, length));
}

// The chunk's data into `to` and its CRC after it: false when the file ends first or the CRC
// is wrong.
bool readChunkData(ByteSource& file, const Chunk& chunk, std::uint8_t* to)
{
    std::uint8_t stored[4];
    return file.read(to, chunk.length) == chunk.length && file.read(stored, 4) == 4
        && crcOf(chunk.type, to, chunk.length) == bigEndian32(stored);
}

bool readChunkData(ByteSource& file, const Chunk& chunk, std::vector<std::uint8_t>& data)
{
    data.resize(chunk.length);
    return readChunkData(file, chunk, data.data());
}

bool validDepth(PngColourType type, int depth)
{
    switch (type) {
    case PngColourType::grey:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case PngColourType::palette:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case PngColourType::rgb:
    case PngColourType::greyAlpha:
    case PngColourType::rgba:
        return depth == 8 || depth == 16;
    }
    return false;
}

bool readHeader(const std::vector<std::uint8_t>& data, PngImageHeader& header)
{
    header.width = bigEndian32(data.data());
    header.height = bigEndian32(data.data() + 4);
    header.bitDepth = data[8];
    header.colourType = PngColourType(data[9]);
    const bool knownType = data[9] <= 6 && data[9] != 1 && data[9] != 5;
    const bool plain = data[10] == 0 && data[11] == 0 && data[12] == 0; // interlaced: libpng's
    return header.width >= 1 && header.width <= libpngWidest && header.height >= 1
        && header.height <= libpngTallest && knownType
        && validDepth(header.colourType, header.bitDepth) && plain;
}

// At most as many entries as the depth can index, which libpng would otherwise cut.
bool readPalette(const std::vector<std::uint8_t>& data, int depth, PngColours& colours)
{
    const std::size_t entries = data.size() / 3;
    if (entries == 0 || data.size() % 3 != 0 || entries > (std::size_t(1) << depth))
        return false;
    for (std::size_t i = 0; i < entries; ++i)
        colours.palette.push_back({ data[3 * i], data[3 * i + 1], data[3 * i + 2] });
    return true;
}

bool readTransparency(
    const std::vector<std::uint8_t>& data, PngColourType type, PngColours& colours)
{
    const auto at
        = [&](std::size_t i) { return std::uint16_t(data[2 * i] << 8 | data[2 * i + 1]); };
    switch (type) {
    case PngColourType::palette:
        if (data.empty() || data.size() > colours.palette.size())
            return false;
        colours.paletteAlpha = data;
        return true;
    case PngColourType::grey:
    case PngColourType::rgb: {
        const std::size_t samples = type == PngColourType::grey ? 1 : 3;
        if (data.size() != 2 * samples)
            return false;
        for (std::size_t i = 0; i < samples; ++i)
            colours.key[i] = at(i);
        colours.hasKey = true;
        return true;
    }
    case PngColourType::greyAlpha:
    case PngColourType::rgba:
        break;
    }
    return false;
}

// One eXIf chunk of data that start with a TIFF byte order ("II" or "MM") and whose CRC is
// right, as libpng keeps it; anything else (a second one, a bad CRC, which libpng drops with a
// warning, a chunk longer than it holds) is left to libpng.
bool readExif(ByteSource& file, const Chunk& chunk, PngLayout& layout)
{
    std::vector<std::uint8_t> data;
    if (layout.exifSeen || chunk.length < 2 || chunk.length > longestHeldChunk(file.remaining())
        || !readChunkData(file, chunk, data) || data[0] != data[1]
        || (data[0] != 'I' && data[0] != 'M'))
        return false;
    layout.exifSeen = true;
    layout.orientation = exifOrientation(data);
    return true;
}

// A chunk between IHDR and the image data: PLTE, tRNS and eXIf read, other ancillary chunks
// passed over, anything else declined.
bool readChunkBeforeData(ByteSource& file, const Chunk& chunk, PngLayout& layout)
{
    std::vector<std::uint8_t> data;
    PngColours& colours = layout.colours;
    if (chunk.type == typeEXIF)
        return readExif(file, chunk, layout);
    if (chunk.type == typePLTE) {
        return layout.header.colourType == PngColourType::palette && colours.palette.empty()
            && chunk.length <= 3 * 256 && readChunkData(file, chunk, data)
            && readPalette(data, layout.header.bitDepth, colours);
    }
    if (chunk.type == typeTRNS) {
        const bool first = !colours.hasKey && colours.paletteAlpha.empty();
        return first && chunk.length <= 256 && readChunkData(file, chunk, data)
            && readTransparency(data, layout.header.colourType, colours);
    }
    return !isCritical(chunk.type) && chunk.length <= libpngLongestChunk
        && file.skip(std::uint64_t(chunk.length) + 4);
}

std::uint64_t filteredBytes(const PngImageHeader& header)
{
    return std::uint64_t(header.height) * (header.rowBytes() + 1);
}

// The zlib stream of the IDAT chunks.
struct ImageData {
    ZeroedBlock block;
    std::size_t size = 0;
};

// The image data of the IDAT chunks in a row, the first one's header read, every CRC right;
// nullopt when anything is wrong, or memory short.
std::optional<ImageData> readImageData(
    ByteSource& file, std::uint32_t firstLength, std::uint64_t rawSize)
{
    // Deflate at its worst (fixed codes, nothing matched) takes 9 bits for some bytes.
    const std::uint64_t most = std::min(file.remaining(), rawSize + rawSize / 8 + 65536);
    const std::uint64_t longestChunk = std::max<std::uint64_t>(libpngLongestChunk, rawSize);
    ImageData stream;
    try {
        stream.block = ZeroedBlock(std::size_t(most), BlockContents::toOverwrite);
    } catch (const OutOfMemory&) {
        return std::nullopt; // libpng streams the data through a small buffer
    }
    Chunk chunk { firstLength, typeIDAT };
    do {
        if (chunk.length > longestChunk || chunk.length > most - stream.size
            || !readChunkData(file, chunk, stream.block.data() + stream.size))
            return std::nullopt;
        stream.size += chunk.length;
    } while (readChunkHeader(file, chunk) && chunk.type == typeIDAT);
    return stream;
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// zlib keeps only the window the stream's header names, and refuses a distance beyond it that
// libdeflate would follow: such a stream is inflated here only when its whole output fits the
// window.
bool windowSuffices(const std::uint8_t* stream, std::size_t size, std::uint64_t output)
{
    if (size < 2)
        return false;
    const int windowBits = (stream[0] >> 4) + 8;
    return windowBits >= 15 || output <= (std::uint64_t(1) << windowBits);
}

bool inflateWhole(const std::uint8_t* stream, std::size_t size, std::uint8_t* out, std::size_t n)
{
    if (!windowSuffices(stream, size, n))
        return false;
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(
        libdeflate_alloc_decompressor());
    std::size_t consumed = 0; // what follows the stream is passed over, as libpng passes it over
    return inflater
        && libdeflate_zlib_decompress_ex(inflater.get(), stream, size, out, n, &consumed, nullptr)
        == LIBDEFLATE_SUCCESS;
}

// Each filtered row of `filtered` restored and converted into its row of the bitmap, two rows
// at a time, in three row buffers taking turns as the row above and the two restored.
bool restoreRows(const std::uint8_t* filtered, const PngLayout& layout, TBitmap& bitmap)
{
    const PngImageHeader& header = layout.header;
    const PngRowConverter converter(header, layout.colours);
    const std::size_t rowBytes = header.rowBytes(), line = rowBytes + 1;
    const std::size_t buffer = unfilterSlack + rowBytes + unfilterSlack;
    std::vector<std::uint8_t> rows(3 * buffer, 0xFF); // the row above the first, complemented
    std::uint8_t* turns[3] = { rows.data() + unfilterSlack, rows.data() + unfilterSlack + buffer,
        rows.data() + unfilterSlack + 2 * buffer };
    const int stride = header.filterStride();
    for (std::uint32_t y = 0; y < header.height; y += 2) {
        const std::uint8_t* first = filtered + std::size_t(y) * line;
        std::uint8_t* const prior = turns[0];
        if (y + 1 == header.height) {
            if (!unfilterRow(first[0], first + 1, prior, turns[1], rowBytes, stride))
                return false;
            converter.convert(turns[1], bitmap.ScanLine(int(y)));
            break;
        }
        if (!unfilterTwoRows(first, first + line, prior, turns[1], turns[2], rowBytes, stride))
            return false;
        converter.convert(turns[1], bitmap.ScanLine(int(y)));
        converter.convert(turns[2], bitmap.ScanLine(int(y + 1)));
        std::rotate(turns, turns + 2, turns + 3);
        reportRows(int(y + 2), int(header.height));
        if (stopRequested())
            return false;
    }
    return true;
}

} // namespace

void refuseChunksPastTheEnd(ByteSource& file)
{
    const std::uint64_t start = file.position();
    std::uint8_t signature[sizeof pngSignature];
    Chunk chunk;
    if (file.read(signature, sizeof signature) == sizeof signature
        && std::memcmp(signature, pngSignature, sizeof signature) == 0) {
        while (readChunkHeader(file, chunk) && chunk.type != typeIDAT && chunk.type != typeIEND) {
            if (std::uint64_t(chunk.length) + 4 > file.remaining())
                throw PlatformError(ErrorKind::Damaged);
            file.skip(std::uint64_t(chunk.length) + 4);
        }
    }
    file.throwIfFailed();
    file.seek(start);
}

std::uint64_t longestHeldChunk(std::uint64_t bytesLeft)
{
    return std::min<std::uint64_t>(libpngLongestChunk, bytesLeft);
}

std::optional<PngLayout> readPngLayout(ByteSource& file)
{
    std::uint8_t signature[sizeof pngSignature];
    if (file.read(signature, sizeof signature) != sizeof signature
        || std::memcmp(signature, pngSignature, sizeof signature) != 0)
        return std::nullopt;
    PngLayout layout;
    Chunk chunk;
    std::vector<std::uint8_t> data;
    if (!readChunkHeader(file, chunk) || chunk.type != typeIHDR || chunk.length != 13
        || !readChunkData(file, chunk, data) || !readHeader(data, layout.header))
        return std::nullopt;
    for (;;) {
        if (!readChunkHeader(file, chunk))
            return std::nullopt;
        if (chunk.type == typeIDAT)
            break;
        if (!readChunkBeforeData(file, chunk, layout))
            return std::nullopt;
    }
    if (layout.header.colourType == PngColourType::palette && layout.colours.palette.empty())
        return std::nullopt;
    layout.firstDataLength = chunk.length;
    return layout;
}

std::unique_ptr<TBitmap> readPngImageData(ByteSource& file, const PngLayout& layout)
{
    const PngImageHeader& header = layout.header;
    const std::uint64_t rawSize = filteredBytes(header);
    if (rawSize > 4ull * header.width * header.height)
        return nullptr;
    std::unique_ptr<TBitmap> bitmap = newPicture(header.width, header.height);
    std::uint8_t* const front = bitmap->ScanLine(0);
    const std::size_t frontBytes = bitmap->ByteSize() - std::size_t(rawSize);
    std::uint8_t* const filtered = front + frontBytes;
    {
        // The pages of the filtered rows are faulted in while the file is read and inflated.
        // Progress: reading a tenth, inflating (one call) to 0.45, the rows the rest.
        const PagesAhead inflated({ { filtered, std::size_t(rawSize) } });
        const std::optional<ImageData> stream = [&] {
            const ProgressPart reading(0, 0.1);
            return readImageData(file, layout.firstDataLength, rawSize);
        }();
        if (!stream || !inflateWhole(stream->block.data(), stream->size, filtered, rawSize))
            return nullptr;
    }
    const PagesAhead converted({ { front, frontBytes } });
    const ProgressPart rows(0.45, 1);
    if (!restoreRows(filtered, layout, *bitmap))
        return nullptr;
    return bitmap;
}
