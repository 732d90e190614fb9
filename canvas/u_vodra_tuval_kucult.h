// SPDX-License-Identifier: GPL-3.0-or-later
// ReducedCopies: the document as the reduced view shows it at one divisor, the level (one screen
// pixel per divisor x divisor image pixels, any divisor from 2 to 256). The level is made on its
// first use and afterwards refreshed, tile by tile, only where the document changed since and
// only where it is about to be shown; asking for another divisor makes the level anew.
#pragma once

#include "platform_graphics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ReducedCopies {
public:
    static constexpr int largestDivisor = 256;
    // Image pixels per side of a tile, about: a tile is a whole number of level pixels.
    static constexpr int tileImageSide = 64;
    // Level pixels per side of a tile at a divisor: ceil(tileImageSide / divisor).
    static int tileSideAt(int divisor);

    // The document is another bitmap now (undo, redo, a new or adopted image): a level of the
    // same size is kept for its memory, all stale; a level of another size goes.
    void replaced(const TBitmap& image);
    // The document's pixels changed inside r (image pixels; may reach past the image).
    void changed(const TRect& r);
    void changedAll();
    // Frees the level unless it is that of `divisor` (1: frees it whatever its divisor), whose
    // memory a zoom change no longer needs.
    void keepOnly(int divisor);
    // Bytes the level holds.
    std::size_t bytes() const;

    // The level of image at `divisor` (clamped to 2..256): pixel (x, y) is the rounded mean of
    // the block at (x * divisor, y * divisor). Up to date at least inside `needed` (level pixels)
    // on return.
    const TBitmap& level(const TBitmap& image, int divisor, const TRect& needed);

    // Level pixels of an image of w x h at a divisor: ceil(w / divisor) x ceil(h / divisor).
    static TRect levelRect(int w, int h, int divisor);

private:
    void makeLevel(int divisor);
    void markStale(const TRect& tiles);
    TRect tilesOf(const TRect& levelPixels) const; // clipped to the tile grid
    bool isStale(int tx, int ty) const { return stale[std::size_t(ty) * tilesX + tx] != 0; }

    std::unique_ptr<TBitmap> pixels; // absent until first used
    std::vector<std::uint8_t> stale; // per tile, row by row
    int levelDivisor = 0;
    int tileSide = 0; // level pixels
    int tilesX = 0;
    int tilesY = 0;
    int imageWidth = 0;
    int imageHeight = 0;
};

// The blocks of source inside `blocks` (level pixels at `divisor`) as a bitmap of their own.
std::unique_ptr<TBitmap> reducedCopy(const TBitmap& source, int divisor, const TRect& blocks);
