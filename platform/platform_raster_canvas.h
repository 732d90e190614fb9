// Shared by the canvas sources: row conversions and the visible area of a borrowed painter.
#pragma once

#include "platform_graphics.h"
#include "platform_raster.h"

#include <cstdint>
#include <optional>

#include <QPoint>
#include <QRegion>

// A 24-bit pixel (B, G, R in memory) as an opaque pixel word, and back without the alpha.
inline std::uint32_t wordFrom24(const std::uint8_t* p)
{
    return 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}
inline void storeWord24(std::uint8_t* p, std::uint32_t word)
{
    p[0] = std::uint8_t(word);
    p[1] = std::uint8_t(word >> 8);
    p[2] = std::uint8_t(word >> 16);
}

// One row of pixels between the layouts: 24-bit to 32-bit sets alpha to 255; 32-bit to 24-bit
// drops it.
void rowTo32(const std::uint8_t* src, std::uint8_t* dst, int width);
void rowTo24(const std::uint8_t* src, std::uint8_t* dst, int width);

// What the painter can still change, in its logical coordinates, with a pixel to spare; empty
// when it can change nothing.
raster::Box painterBounds(QPainter& painter);

// The 32-bit image under a raster painter, when writing its words directly gives what the
// painter would draw: opaque source-over (or source) at full opacity, an integer scale and
// offset from logical to device pixels, and a clip that is a set of device rectangles.
struct DirectImage {
    std::uint32_t* bits = nullptr;
    std::ptrdiff_t stride = 0; // words per row
    int scale = 1; // device = logical * scale + offset
    QPoint offset;
    QRegion clip; // device pixels the painter may change
};
std::optional<DirectImage> directImage(QPainter& painter);

// Sets the words of device rectangle [x0, x1) x [y0, y1) that the clip lets through.
void fillDirect(const DirectImage& image, std::int64_t x0, std::int64_t y0, std::int64_t x1,
    std::int64_t y1, std::uint32_t word);
