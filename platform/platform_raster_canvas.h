// Shared by the canvas sources: colour words and the visible area of a borrowed painter.
#pragma once

#include "platform_graphics.h"
#include "platform_raster.h"

#include <cstdint>

// ColorToRGB of the colour as the pixel word $FFRRGGBB (B, G, R, A in memory).
std::uint32_t pixelWord(TColor color);

// One row of pixels between the layouts: 24-bit to 32-bit sets alpha to 255; 32-bit to 24-bit
// drops it.
void rowTo32(const std::uint8_t* src, std::uint8_t* dst, int width);
void rowTo24(const std::uint8_t* src, std::uint8_t* dst, int width);

// What the painter can still change, in its logical coordinates, with a pixel to spare; empty
// when it can change nothing.
raster::Box painterBounds(QPainter& painter);
