// ReducedCopies: the document as the reduced view shows it, one level per divisor (one screen
// pixel per 2 x 2, 4 x 4, 8 x 8 or 16 x 16 image pixels). A level is made on its first use and
// afterwards refreshed, tile by tile, only where the document changed since and only where it is
// about to be shown.
#pragma once

#include "platform_graphics.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ReducedCopies {
public:
    // Image pixels per side of a tile; a multiple of every divisor.
    static constexpr int tileSide = 256;
    static constexpr int largestDivisor = 16;

    // The document is another bitmap now (undo, redo, a new or adopted image): levels of the same
    // size are kept for their memory, all stale; levels of another size go.
    void replaced(const TBitmap& image);
    // The document's pixels changed inside r (image pixels; may reach past the image).
    void changed(const TRect& r);
    void changedAll();
    // Frees every level but that of `divisor` (1: all of them), whose memory a zoom change no
    // longer needs.
    void keepOnly(int divisor);
    // Bytes the levels hold.
    std::size_t bytes() const;

    // Level `divisor` (2, 4, 8 or 16) of image: pixel (x, y) is the rounded mean of the block at
    // (x * divisor, y * divisor). Up to date at least inside `needed` (level pixels) on return.
    const TBitmap& level(const TBitmap& image, int divisor, const TRect& needed);

    // Level pixels of an image of w x h at a divisor: ceil(w / divisor) x ceil(h / divisor).
    static TRect levelRect(int w, int h, int divisor);

private:
    struct Level {
        std::unique_ptr<TBitmap> pixels; // absent until first used
        std::vector<std::uint8_t> stale; // per tile, row by row
    };
    static int indexOf(int divisor); // 2 -> 0 ... 16 -> 3
    void markStale(Level& level, const TRect& tiles);
    TRect tilesOf(const TRect& imagePixels) const; // clipped to the tile grid

    std::array<Level, 4> levels;
    int imageWidth = 0;
    int imageHeight = 0;
    int tilesX = 0;
    int tilesY = 0;
};

// The blocks of source inside `blocks` (level pixels at `divisor`) as a bitmap of their own.
std::unique_ptr<TBitmap> reducedCopy(const TBitmap& source, int divisor, const TRect& blocks);
