// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files put together field by field, for the layouts no writer at hand makes: BMP
// headers of every kind and icons of several images. Shared by the codec tests and the fuzzers'
// seeds, so both state every field they depend on.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

// Appends v as `bytes` little-endian bytes.
inline void put(QByteArray& b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char(v >> (8 * i)));
}

// A BMP file put together field by field, so a test can state every field it depends on.
struct BmpFile {
    int headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    int planes = 1;
    int bits = 24;
    std::uint32_t compression = 0;
    std::int64_t coloursUsed = -1; // -1: the palette's own size
    std::vector<std::uint32_t> palette; // $RRGGBB
    std::vector<std::uint32_t> masks; // red, green, blue (, alpha)
    QByteArray pixels;
    std::int64_t dataOffset = -1; // -1: right after the headers, masks and palette

    QByteArray bytes() const
    {
        QByteArray header;
        if (headerSize == 12) {
            put(header, 12, 4);
            put(header, std::uint32_t(width), 2);
            put(header, std::uint32_t(height), 2);
            put(header, std::uint32_t(planes), 2);
            put(header, std::uint32_t(bits), 2);
        } else {
            put(header, std::uint32_t(headerSize), 4);
            put(header, std::uint32_t(width), 4);
            put(header, std::uint32_t(height), 4);
            put(header, std::uint32_t(planes), 2);
            put(header, std::uint32_t(bits), 2);
            put(header, compression, 4);
            put(header, std::uint32_t(pixels.size()), 4);
            put(header, 2835, 4);
            put(header, 2835, 4);
            put(header,
                std::uint32_t(coloursUsed >= 0 ? coloursUsed : std::int64_t(palette.size())), 4);
            put(header, 0, 4);
            if (headerSize > 40)
                for (std::uint32_t m : masks)
                    put(header, m, 4);
            header.resize(headerSize, '\0');
            if (headerSize == 40)
                for (std::uint32_t m : masks)
                    put(header, m, 4);
        }
        for (std::uint32_t c : palette)
            put(header, c, headerSize == 12 ? 3 : 4);
        QByteArray file("BM");
        const std::int64_t offset = dataOffset >= 0 ? dataOffset : 14 + header.size();
        put(file, std::uint32_t(14 + header.size() + pixels.size()), 4);
        put(file, 0, 4);
        put(file, std::uint32_t(offset), 4);
        return file + header + pixels;
    }
};

inline QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// A square image of one colour as an icon stores it: a bitmap with its rows bottom-up, the
// height doubled for the 1-bit transparency mask that follows; or a whole PNG file. A bitmap of
// 1 to 8 bits draws its colour from a palette of two that the header counts; 32 bits carry
// alpha.
struct IconImage {
    int size;
    std::uint32_t colour; // $RRGGBB
    bool png;
    int bits = 32;
    bool maskedCorner = false; // the mask hides the top-left pixel
    std::uint32_t alpha = 255; // of every pixel at 32 bits
    QByteArray bytes() const { return png ? pngBytes() : bitmapBytes(); }

private:
    QByteArray bitmapBytes() const
    {
        const int rowBytes = (size * bits + 31) / 32 * 4;
        const int maskRowBytes = (size + 31) / 32 * 4;
        QByteArray b;
        put(b, 40, 4);
        put(b, std::uint32_t(size), 4);
        put(b, std::uint32_t(size * 2), 4);
        put(b, 1, 2);
        put(b, std::uint32_t(bits), 2);
        put(b, 0, 4);
        put(b, std::uint32_t((rowBytes + maskRowBytes) * size), 4);
        put(b, 0, 4); // pixels per metre, across
        put(b, 0, 4); // and down
        put(b, bits <= 8 ? 2 : 0, 4); // colours used
        put(b, 0, 4);
        if (bits <= 8) {
            put(b, 0, 4); // index 0: black
            put(b, colour, 4);
        }
        for (int y = 0; y < size; ++y) {
            QByteArray row;
            for (int x = 0; x < size; ++x) {
                if (bits == 32)
                    put(row, alpha << 24 | colour, 4);
                else if (bits == 24)
                    put(row, colour, 3);
            }
            if (bits <= 8) // every pixel index 1
                for (int x = 0; x < size; x += 8 / bits)
                    row.append(char(bits == 8 ? 1 : bits == 4 ? 0x11 : 0xFF));
            row.resize(rowBytes, '\0');
            b += row;
        }
        for (int y = 0; y < size; ++y) { // bottom-up: the last row is the top one
            QByteArray row(maskRowBytes, '\0');
            if (maskedCorner && y == size - 1)
                row[0] = char(0x80);
            b += row;
        }
        return b;
    }
    QByteArray pngBytes() const
    {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(colour));
        QByteArray b;
        QBuffer buffer(&b);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return b;
    }
};

// An icon's directory (a 256 px side is written as 0), then the images in the same order; each
// image is its side and its bytes.
inline QByteArray iconFile(const std::vector<std::pair<int, QByteArray>>& images)
{
    QByteArray file;
    put(file, 0, 2);
    put(file, 1, 2);
    put(file, std::uint32_t(images.size()), 2);
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (const auto& [side, bytes] : images) {
        put(file, std::uint32_t(side % 256), 1);
        put(file, std::uint32_t(side % 256), 1);
        put(file, 0, 2);
        put(file, 1, 2);
        put(file, 32, 2);
        put(file, std::uint32_t(bytes.size()), 4);
        put(file, offset, 4);
        offset += std::uint32_t(bytes.size());
    }
    for (const auto& image : images)
        file += image.second;
    return file;
}

// A GIF89a of one frame on a screen of its size, with a global colour table ($RRGGBB, 2 to 256
// entries, padded to a power of two) and LZW data of literal codes only: a clear code, one code
// per pixel, the end code, each as wide as a decoder expects at that point, so any minimum code
// size from 1 to 11 can be stated. Pixel values may exceed the table.
inline QByteArray literalGif(int width, int height, const std::vector<std::uint32_t>& colours,
    const std::vector<int>& pixels, int minimumCodeSize)
{
    int tableBits = 1;
    while ((2 << (tableBits - 1)) < int(colours.size()))
        ++tableBits;
    QByteArray b("GIF89a");
    put(b, std::uint32_t(width), 2);
    put(b, std::uint32_t(height), 2);
    put(b, 0x80 | 0x70 | std::uint32_t(tableBits - 1), 1);
    put(b, 0, 2);
    for (int i = 0; i < (1 << tableBits); ++i) {
        const std::uint32_t c = i < int(colours.size()) ? colours[std::size_t(i)] : 0;
        put(b, c >> 16, 1);
        put(b, (c >> 8) & 0xFF, 1);
        put(b, c & 0xFF, 1);
    }
    b.append(',');
    put(b, 0, 4);
    put(b, std::uint32_t(width), 2);
    put(b, std::uint32_t(height), 2);
    put(b, 0, 1);
    put(b, std::uint32_t(minimumCodeSize), 1);

    QByteArray data;
    std::uint32_t bits = 0;
    int bitCount = 0;
    const auto putCode = [&](int code, int codeWidth) {
        bits |= std::uint32_t(code) << bitCount;
        bitCount += codeWidth;
        for (; bitCount >= 8; bitCount -= 8, bits >>= 8)
            data.append(char(bits & 0xFF));
    };
    const int clear = 1 << minimumCodeSize;
    int codeWidth = minimumCodeSize + 1;
    int next = clear + 2;
    putCode(clear, codeWidth);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        putCode(pixels[i], codeWidth);
        if (i > 0 && next < 4096)
            ++next;
        if (next >= (1 << codeWidth) && codeWidth < 12)
            ++codeWidth;
    }
    putCode(clear + 1, codeWidth);
    if (bitCount > 0)
        data.append(char(bits & 0xFF));
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        put(b, std::uint32_t(block.size()), 1);
        b += block;
    }
    put(b, 0, 1);
    b.append(';');
    return b;
}
