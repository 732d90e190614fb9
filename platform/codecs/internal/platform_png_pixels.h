// SPDX-License-Identifier: GPL-3.0-or-later
// The pixels of a PNG's rows as its header, palette and transparency chunk describe them, and
// their conversion into the bitmap's B, G, R, A bytes, bit for bit as libpng's expand,
// scale_16, gray_to_rgb, bgr and filler (0xFF after) transforms give them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

enum class PngColourType : std::uint8_t { grey = 0, rgb = 2, palette = 3, greyAlpha = 4, rgba = 6 };

// The fields of IHDR the pixels depend on.
struct PngImageHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 8;
    PngColourType colourType = PngColourType::rgb;

    int channels() const;
    int bitsPerPixel() const { return bitDepth * channels(); }
    // Bytes of one row without its filter byte.
    std::size_t rowBytes() const { return (std::size_t(width) * bitsPerPixel() + 7) / 8; }
    // The distance from a byte to the same channel's byte one pixel to the left, in filtering.
    int filterStride() const { return bitsPerPixel() < 8 ? 1 : bitsPerPixel() / 8; }
};

// What PLTE and tRNS say, as stored.
struct PngColours {
    std::vector<std::array<std::uint8_t, 3>> palette; // red, green, blue
    std::vector<std::uint8_t> paletteAlpha; // the alpha of the first palette entries
    bool hasKey = false; // a transparent grey level (key[0]) or red, green, blue
    std::array<std::uint16_t, 3> key {};
};

// For the layouts of at most 24 bits a pixel: grey and palette samples of any depth, grey and
// alpha of 8 bits, 8-bit RGB.
class PngRowConverter {
public:
    PngRowConverter(const PngImageHeader& header, const PngColours& colours);
    // One restored row as platform_png_unfilter.h keeps it, complemented (rowBytes bytes,
    // readable up to unfilterSlack bytes beyond), as width B, G, R, A pixels.
    void convert(const std::uint8_t* row, std::uint8_t* bgra) const;

private:
    PngImageHeader header;
    std::array<std::uint32_t, 256>
        words {}; // a pixel word for each sample or index, 8 bits or less
    std::array<std::uint16_t, 3> key {};
    bool hasKey = false;
};
