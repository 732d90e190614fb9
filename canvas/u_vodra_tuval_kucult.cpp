// ReducedCopies: lazily made reduced copies of the document, refreshed per tile.
#include "u_vodra_tuval_kucult.h"

#include "u_vodra_bolme.h"
#include "u_vodra_islem.h"

#include <algorithm>
#include <bit>

TRect ReducedCopies::levelRect(int w, int h, int divisor)
{
    return TRect { 0, 0, int(ceilDiv(w, divisor)), int(ceilDiv(h, divisor)) };
}

int ReducedCopies::indexOf(int divisor)
{
    return std::countr_zero(unsigned(std::clamp(divisor, 2, largestDivisor))) - 1;
}

void ReducedCopies::replaced(const TBitmap& image)
{
    if (image.Width() == imageWidth && image.Height() == imageHeight) {
        changedAll();
        return;
    }
    levels = {};
    imageWidth = image.Width();
    imageHeight = image.Height();
    tilesX = int(ceilDiv(imageWidth, tileSide));
    tilesY = int(ceilDiv(imageHeight, tileSide));
}

TRect ReducedCopies::tilesOf(const TRect& r) const
{
    const TRect tiles { int(floorDiv(r.Left, tileSide)), int(floorDiv(r.Top, tileSide)),
        int(ceilDiv(r.Right, tileSide)), int(ceilDiv(r.Bottom, tileSide)) };
    return IntersectRect(tiles, TRect { 0, 0, tilesX, tilesY });
}

void ReducedCopies::markStale(Level& level, const TRect& tiles)
{
    if (!level.pixels)
        return;
    for (int ty = tiles.Top; ty < tiles.Bottom; ++ty)
        std::fill_n(level.stale.begin() + std::ptrdiff_t(ty) * tilesX + tiles.Left, tiles.Width(),
            std::uint8_t(1));
}

void ReducedCopies::changed(const TRect& r)
{
    if (r.IsEmpty())
        return;
    const TRect tiles = tilesOf(r);
    if (tiles.IsEmpty())
        return;
    for (Level& level : levels)
        markStale(level, tiles);
}

void ReducedCopies::changedAll()
{
    for (Level& level : levels)
        markStale(level, TRect { 0, 0, tilesX, tilesY });
}

void ReducedCopies::keepOnly(int divisor)
{
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (divisor < 2 || i != std::size_t(indexOf(divisor)))
            levels[i] = Level {};
}

std::size_t ReducedCopies::bytes() const
{
    std::size_t bytes = 0;
    for (const Level& level : levels)
        if (level.pixels)
            bytes += level.pixels->ByteSize() + level.stale.size();
    return bytes;
}

const TBitmap& ReducedCopies::level(const TBitmap& image, int divisor, const TRect& needed)
{
    if (image.Width() != imageWidth || image.Height() != imageHeight)
        replaced(image);
    const int d = 1 << (indexOf(divisor) + 1);
    Level& level = levels[std::size_t(indexOf(d))];
    const TRect bounds = levelRect(imageWidth, imageHeight, d);
    if (!level.pixels) {
        level.pixels = std::make_unique<TBitmap>();
        level.pixels->SetPixelFormat(pf32bit);
        level.pixels->SetSize(bounds.Width(), bounds.Height());
        level.stale.assign(std::size_t(tilesX) * std::size_t(tilesY), 1);
    }
    const TRect want = IntersectRect(needed, bounds);
    if (want.IsEmpty())
        return *level.pixels;
    const TRect tiles
        = tilesOf(TRect { int(std::int64_t(want.Left) * d), int(std::int64_t(want.Top) * d),
            int(std::min<std::int64_t>(std::int64_t(want.Right) * d, imageWidth)),
            int(std::min<std::int64_t>(std::int64_t(want.Bottom) * d, imageHeight)) });
    const int side = tileSide / d; // level pixels per tile side
    for (int ty = tiles.Top; ty < tiles.Bottom; ++ty)
        for (int tx = tiles.Left; tx < tiles.Right; ++tx) {
            std::uint8_t& stale = level.stale[std::size_t(ty) * std::size_t(tilesX) + tx];
            if (!stale)
                continue;
            const TRect blocks { tx * side, ty * side, (tx + 1) * side, (ty + 1) * side };
            reduceBlocks(image, d, blocks, *level.pixels, TPoint { blocks.Left, blocks.Top });
            stale = 0;
        }
    return *level.pixels;
}

std::unique_ptr<TBitmap> reducedCopy(const TBitmap& source, int divisor, const TRect& blocks)
{
    auto reduced = std::make_unique<TBitmap>();
    reduced->SetSize(blocks.Width(), blocks.Height());
    reduceBlocks(source, divisor, blocks, *reduced, TPoint {});
    return reduced;
}
