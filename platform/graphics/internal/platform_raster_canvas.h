// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the canvas sources: the visible area of a borrowed painter and direct writes into it.
#pragma once

#include "platform_graphics.h"
#include "platform_raster.h"

#include <cstdint>
#include <optional>

#include <QPoint>
#include <QRegion>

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
