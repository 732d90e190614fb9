// SPDX-License-Identifier: GPL-3.0-or-later
// ReducedCopies: a lazily made reduced copy of the document, refreshed per tile.
#include "u_vodra_tuval_kucult.h"

#include "u_vodra_bolme.h"
#include "u_vodra_islem.h"

#include <algorithm>

// Rounds up so that a partly filled block at the right or bottom edge still gets a pixel: 10 image
// pixels at divisor 4 give 3, the last covering only 2.
TRect ReducedCopies::levelRect(int w, int h, int divisor)
{
    return TRect { 0, 0, int(ceilDiv(w, divisor)), int(ceilDiv(h, divisor)) };
}

int ReducedCopies::tileSideAt(int divisor) { return int(ceilDiv(tileImageSide, divisor)); }

void ReducedCopies::replaced(const TBitmap& image)
{
    if (image.Width() == imageWidth && image.Height() == imageHeight) {
        changedAll();
        return;
    }
    // A held level has a divisor of at least 2, since level() clamps it, so 1 matches none and
    // drops whatever is held.
    keepOnly(1);
    imageWidth = image.Width();
    imageHeight = image.Height();
}

// Takes level pixels and rounds outward to whole tiles: with a tile side of 64, columns 60 to 70
// touch tiles 0 and 1.
TRect ReducedCopies::tilesOf(const TRect& r) const
{
    const TRect tiles { int(floorDiv(r.Left, tileSide)), int(floorDiv(r.Top, tileSide)),
        int(ceilDiv(r.Right, tileSide)), int(ceilDiv(r.Bottom, tileSide)) };
    return IntersectRect(tiles, TRect { 0, 0, tilesX, tilesY });
}

void ReducedCopies::markStale(const TRect& tiles)
{
    for (int ty = tiles.Top; ty < tiles.Bottom; ++ty)
        std::fill_n(stale.begin() + std::ptrdiff_t(ty) * tilesX + tiles.Left, tiles.Width(),
            std::uint8_t(1));
}

void ReducedCopies::changed(const TRect& r)
{
    // Without a level there is nothing to mark, because makeLevel starts with every tile stale.
    if (!pixels || r.IsEmpty())
        return;
    // At divisor 4, image columns 5 to 8 (Right is 9) give floor(5/4) = 1 and ceil(9/4) = 3, so
    // level columns 1 and 2.
    const std::int64_t d = levelDivisor;
    // Every level pixel whose block r touches.
    const TRect blocks { int(floorDiv(std::max<std::int64_t>(r.Left, 0), d)),
        int(floorDiv(std::max<std::int64_t>(r.Top, 0), d)),
        int(ceilDiv(std::min<std::int64_t>(r.Right, imageWidth), d)),
        int(ceilDiv(std::min<std::int64_t>(r.Bottom, imageHeight), d)) };
    if (!blocks.IsEmpty())
        markStale(tilesOf(blocks));
}

void ReducedCopies::changedAll()
{
    if (pixels)
        markStale(TRect { 0, 0, tilesX, tilesY });
}

void ReducedCopies::keepOnly(int divisor)
{
    if (divisor == levelDivisor)
        return;
    pixels.reset();
    stale = {};
    levelDivisor = 0;
}

std::size_t ReducedCopies::bytes() const { return pixels ? pixels->ByteSize() + stale.size() : 0; }

void ReducedCopies::makeLevel(int divisor)
{
    // The old level goes first, so the two never take up memory together.
    keepOnly(1);
    const TRect bounds = levelRect(imageWidth, imageHeight, divisor);
    auto level = std::make_unique<TBitmap>();
    level->SetPixelFormat(pf32bit);
    level->SetSize(bounds.Width(), bounds.Height());
    const int side = tileSideAt(divisor);
    const int x = int(ceilDiv(bounds.Width(), side)), y = int(ceilDiv(bounds.Height(), side));
    stale.assign(std::size_t(x) * std::size_t(y), 1);
    // Members are set only after both allocations have succeeded; if one throws, pixels stays null
    // and the next call to level() starts over.
    pixels = std::move(level);
    levelDivisor = divisor;
    tileSide = side;
    tilesX = x;
    tilesY = y;
}

// Runs of stale tiles along a row of tiles are reduced in one go.
const TBitmap& ReducedCopies::level(const TBitmap& image, int divisor, const TRect& needed)
{
    // Catches only a change of size; new pixels at the same size must be reported through changed,
    // changedAll or replaced.
    if (image.Width() != imageWidth || image.Height() != imageHeight)
        replaced(image);
    const int d = std::clamp(divisor, 2, largestDivisor);
    if (!pixels || levelDivisor != d)
        makeLevel(d);
    const TRect tiles = tilesOf(needed);
    for (int ty = tiles.Top; ty < tiles.Bottom; ++ty)
        for (int tx = tiles.Left; tx < tiles.Right;) {
            if (!isStale(tx, ty)) {
                ++tx;
                continue;
            }
            int end = tx + 1;
            while (end < tiles.Right && isStale(end, ty))
                ++end;
            const TRect blocks { tx * tileSide, ty * tileSide, end * tileSide,
                (ty + 1) * tileSide };
            reduceBlocks(image, d, blocks, *pixels, TPoint { blocks.Left, blocks.Top });
            // Cleared after the reduction, so tiles stay stale if it throws.
            std::fill_n(
                stale.begin() + std::ptrdiff_t(ty) * tilesX + tx, end - tx, std::uint8_t(0));
            tx = end;
        }
    // Only the tiles touching needed are up to date; the rest may hold old pixels.
    return *pixels;
}

// The corner of blocks lands at 0, 0 of the result, so the caller must draw it at that corner, as
// paintReduced does.
std::unique_ptr<TBitmap> reducedCopy(const TBitmap& source, int divisor, const TRect& blocks)
{
    auto reduced = std::make_unique<TBitmap>();
    reduced->SetSize(blocks.Width(), blocks.Height());
    reduceBlocks(source, divisor, blocks, *reduced, TPoint {});
    return reduced;
}
