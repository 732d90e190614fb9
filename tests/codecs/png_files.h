// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files put together chunk by chunk from filtered rows, so a test can state every byte the
// readers depend on: each layout, each filter, each way of splitting or damaging the data; and
// the reader's direct path set beside libpng's reading of the same bytes.
#pragma once

#include "codec_support.h"
#include "platform_codecs_internal.h"
#include "platform_png_direct.h"

#include <QByteArray>

#include <cstdint>
#include <random>
#include <vector>

inline QByteArray bigEndianBytes(std::uint32_t v, int bytes)
{
    QByteArray b(bytes, '\0');
    putBigEndian(b, 0, v, bytes);
    return b;
}

// One chunk with its length and CRC; a damaged CRC has its lowest bit flipped.
inline QByteArray pngChunk(const char* type, const QByteArray& data, bool damagedCrc = false)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return bigEndianBytes(std::uint32_t(data.size()), 4) + body
        + bigEndianBytes(crc32(body) ^ (damagedCrc ? 1u : 0u), 4);
}

struct PngFile {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int depth = 8;
    int colourType = 2;
    int interlace = 0;
    QByteArray beforeData; // whole chunks between IHDR and the image data
    QByteArray filtered; // each row's filter byte and bytes
    qsizetype chunkBytes = 8192; // image data per IDAT chunk
    QByteArray afterData = pngChunk("IEND", {});

    int channels() const
    {
        static const int perType[] = { 1, 0, 3, 1, 2, 0, 4 };
        return perType[colourType];
    }
    qsizetype rowBytes() const { return (qsizetype(width) * depth * channels() + 7) / 8; }
    // The rows deflated by zlib (Qt's qCompress, less its length prefix).
    QByteArray stream() const { return qCompress(filtered).mid(4); }
    QByteArray header() const
    {
        return bigEndianBytes(width, 4) + bigEndianBytes(height, 4) + char(depth) + char(colourType)
            + QByteArray(2, '\0') + char(interlace);
    }
    QByteArray bytes(const QByteArray& stream) const
    {
        QByteArray file
            = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header()) + beforeData;
        for (qsizetype at = 0; at < stream.size(); at += chunkBytes)
            file += pngChunk("IDAT", stream.mid(at, chunkBytes));
        return file + afterData;
    }
    QByteArray bytes() const { return bytes(stream()); }
};

// Samples packed into bytes as PNG stores them, first sample in the highest bits.
inline QByteArray packedSamples(const std::vector<std::uint16_t>& samples, int depth)
{
    QByteArray bytes;
    if (depth >= 8) {
        for (std::uint16_t s : samples)
            bytes += depth == 16 ? bigEndianBytes(s, 2) : QByteArray(1, char(s));
        return bytes;
    }
    int used = 8;
    for (std::uint16_t s : samples) {
        if (used == 8) {
            bytes += '\0';
            used = 0;
        }
        used += depth;
        bytes[bytes.size() - 1] = char(quint8(bytes.back()) | (s << (8 - used)));
    }
    return bytes;
}

// Rows of every filter in turn: the even ones unfiltered, their samples each either
// `marked[channel]` or random (so a transparent colour turns up), the odd ones random bytes
// under Sub, Up, Average or Paeth.
inline QByteArray filteredRows(
    const PngFile& png, std::mt19937& random, const std::vector<std::uint16_t>& marked = {})
{
    QByteArray rows;
    const std::uint32_t top = png.depth == 16 ? 0xFFFF : (1u << png.depth) - 1;
    for (std::uint32_t y = 0; y < png.height; ++y) {
        if (y % 2 == 0) {
            std::vector<std::uint16_t> samples;
            for (std::uint32_t x = 0; x < png.width; ++x) {
                const bool mark = !marked.empty() && random() % 2;
                for (int c = 0; c < png.channels(); ++c)
                    samples.push_back(
                        std::uint16_t(mark ? marked[std::size_t(c)] : random() & top));
            }
            rows += char(0) + packedSamples(samples, png.depth);
        } else {
            rows += char(1 + (y / 2) % 4);
            for (qsizetype i = 0; i < png.rowBytes(); ++i)
                rows += char(random());
        }
    }
    return rows;
}

// A decoder's result: the picture, or the message it refused the file with.
struct Outcome {
    std::unique_ptr<TBitmap> picture;
    std::string error;
};

using PngDecoder = std::unique_ptr<TBitmap> (*)(ByteSource&);

inline Outcome outcomeOf(PngDecoder decode, const QByteArray& bytes)
{
    ByteSource file(ByteSpan(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    Outcome outcome;
    try {
        outcome.picture = decode(file);
    } catch (const PlatformError& e) {
        outcome.error = e.what();
    }
    return outcome;
}

// The direct path alone: nullptr where it leaves the file to libpng.
inline std::unique_ptr<TBitmap> decodeDirectly(ByteSource& file)
{
    const std::optional<PngLayout> layout = readPngLayout(file);
    return layout ? readPngImageData(file, *layout) : nullptr;
}

// The same picture, alpha included, or the same message, from decodePng and from libpng alone.
inline ::testing::AssertionResult sameAsLibpng(const QByteArray& bytes)
{
    const Outcome ours = outcomeOf([](ByteSource& file) { return decodePng(file).bitmap; }, bytes);
    const Outcome libpng
        = outcomeOf([](ByteSource& file) { return decodePngWithLibpng(file).bitmap; }, bytes);
    if (ours.error != libpng.error || !ours.picture != !libpng.picture)
        return ::testing::AssertionFailure()
            << "ours: " << (ours.picture ? "a picture" : ours.error)
            << "; libpng: " << (libpng.picture ? "a picture" : libpng.error);
    return ours.picture ? SameWords(*ours.picture, *libpng.picture) : ::testing::AssertionSuccess();
}

inline bool readDirectly(const QByteArray& bytes)
{
    return outcomeOf(decodeDirectly, bytes).picture != nullptr;
}
