// SPDX-License-Identifier: GPL-3.0-or-later
// UndoHistory: local steps that keep the tiles a change wrote, whole steps that keep the picture,
// the step limit, the byte budget and making room when memory runs out.
#include "u_vodra_tarihce.h"

#include "u_vodra_bolme.h"

#include <algorithm>
#include <utility>

// What the picture held on the other side of one change: the tiles it wrote (a local step) or
// the whole picture with its reduced copies (a whole step).
class HistoryStep {
public:
    // Begins a local step with only the size of the grid, no pixels yet. Partial tiles at the
    // right and bottom count as tiles: an 800 x 600 picture gives 4 x 3.
    HistoryStep(std::uint64_t id, const TBitmap& image)
        : id(id)
        , tilesX(int(ceilDiv(image.Width(), UndoHistory::tileSide)))
        , tilesY(int(ceilDiv(image.Height(), UndoHistory::tileSide)))
        , width(image.Width())
        , height(image.Height())
    {
    }
    // Begins a whole step. A non-null picture is what marks the step as whole everywhere below, so
    // the tile members keep their zeros and save does nothing.
    HistoryStep(std::uint64_t id, std::unique_ptr<TBitmap> before, ReducedCopies beforeReduced)
        : id(id)
        , picture(std::move(before))
        , reduced(std::move(beforeReduced))
    {
    }

    const std::uint64_t id;

    std::size_t bytes() const
    {
        return picture ? picture->ByteSize() + reduced.bytes() : tileBytes;
    }
    // A whole step counts as 0 because it only swaps pointers, however large its picture is; a
    // local step swaps its tiles pixel by pixel.
    std::size_t exchangedBytes() const { return picture ? 0 : tileBytes; }
    std::size_t tileCount() const { return tiles.size(); }
    // Bytes that saving the tiles of r would add.
    std::size_t bytesToSave(const TRect& r) const;
    void save(const TBitmap& image, const TRect& r);
    void forgetOutside(const TRect& r, std::size_t keptBefore);
    TRect exchange(std::unique_ptr<TBitmap>& image, ReducedCopies& imageReduced);
    void keepReducedOnly(int divisor) { reduced.keepOnly(divisor); }

private:
    struct Tile {
        TRect rect; // image pixels, cut to the picture
        std::unique_ptr<std::uint32_t[]> pixels; // rect's rows one after the other
    };
    // The tiles of the grid r touches (tile coordinates, cut to the grid).
    TRect tilesOf(const TRect& r) const;
    TRect tileRect(int tx, int ty) const;
    // The index is empty until the first save, so a step that has written nothing has no saved
    // tile. tx and ty must lie inside the grid.
    bool saved(int tx, int ty) const
    {
        return !indexOfTile.empty() && indexOfTile[std::size_t(ty) * tilesX + tx] >= 0;
    }

    // A whole step.
    std::unique_ptr<TBitmap> picture;
    ReducedCopies reduced;
    // A local step.
    int tilesX = 0;
    int tilesY = 0;
    int width = 0;
    int height = 0;
    std::vector<Tile> tiles;
    std::vector<std::int32_t>
        indexOfTile; // per tile of the grid, row by row: its index in tiles or -1
    std::size_t tileBytes = 0;
    TRect changed; // the tiles saved
};

namespace {

// The offset x counts pixels, not bytes, so the rows must hold 32-bit pixels.
std::uint32_t* rowOf(TBitmap& image, int y, int x)
{
    return reinterpret_cast<std::uint32_t*>(image.ScanLine(y)) + x;
}

const std::uint32_t* rowOf(const TBitmap& image, int y, int x)
{
    return reinterpret_cast<const std::uint32_t*>(image.ScanLine(y)) + x;
}

std::size_t pixelBytes(const TRect& r)
{
    return std::size_t(r.Width()) * std::size_t(r.Height()) * 4;
}

} // namespace

TRect HistoryStep::tilesOf(const TRect& r) const
{
    // Rounding down at the left and top and up at the right and bottom takes in each tile touched:
    // columns 250 to 260 give tiles 0 and 1. The cut to the grid then drops what reaches past the
    // picture.
    const TRect tiles { int(floorDiv(r.Left, UndoHistory::tileSide)),
        int(floorDiv(r.Top, UndoHistory::tileSide)), int(ceilDiv(r.Right, UndoHistory::tileSide)),
        int(ceilDiv(r.Bottom, UndoHistory::tileSide)) };
    return IntersectRect(tiles, TRect { 0, 0, tilesX, tilesY });
}

TRect HistoryStep::tileRect(int tx, int ty) const
{
    const int s = UndoHistory::tileSide;
    // Edge tiles are cut to the picture: at 800 x 600 tile (3, 2) covers 768 to 800 by 512 to 600,
    // which is 32 x 88 pixels or 11264 bytes.
    return IntersectRect(
        TRect { tx * s, ty * s, (tx + 1) * s, (ty + 1) * s }, TRect { 0, 0, width, height });
}

std::size_t HistoryStep::bytesToSave(const TRect& r) const
{
    if (picture || r.IsEmpty())
        return 0;
    std::size_t bytes = 0;
    const TRect t = tilesOf(r);
    for (int ty = t.Top; ty < t.Bottom; ++ty)
        for (int tx = t.Left; tx < t.Right; ++tx)
            if (!saved(tx, ty))
                bytes += pixelBytes(tileRect(tx, ty));
    return bytes;
}

void HistoryStep::save(const TBitmap& image, const TRect& r)
{
    if (picture || r.IsEmpty())
        return;
    const TRect t = tilesOf(r);
    if (t.IsEmpty())
        return;
    if (indexOfTile.empty())
        indexOfTile.assign(std::size_t(tilesX) * std::size_t(tilesY), -1);
    for (int ty = t.Top; ty < t.Bottom; ++ty)
        for (int tx = t.Left; tx < t.Right; ++tx) {
            // A saved tile already holds the pixels from before the step's first write to it.
            // Saving it again would put the step's own drawing into the undo.
            if (saved(tx, ty))
                continue;
            Tile tile { tileRect(tx, ty), nullptr };
            const int w = tile.rect.Width();
            tile.pixels.reset(new std::uint32_t[std::size_t(w) * std::size_t(tile.rect.Height())]);
            std::uint32_t* to = tile.pixels.get();
            for (int y = tile.rect.Top; y < tile.rect.Bottom; ++y, to += w)
                std::copy_n(rowOf(image, y, tile.rect.Left), w, to);
            tiles.push_back(std::move(tile));
            indexOfTile[std::size_t(ty) * tilesX + tx] = std::int32_t(tiles.size() - 1);
            tileBytes += pixelBytes(tiles.back().rect);
            changed = UnionRect(changed, tiles.back().rect);
        }
}

void HistoryStep::forgetOutside(const TRect& r, std::size_t keptBefore)
{
    std::vector<Tile> kept;
    changed = TRect {};
    tileBytes = 0;
    std::fill(indexOfTile.begin(), indexOfTile.end(), -1);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        Tile& tile = tiles[i];
        // Tiles stand in the order they were saved, so the first keptBefore belong to earlier
        // writes of the same step and stay, even where they lie outside r.
        if (i >= keptBefore && IntersectRect(tile.rect, r).IsEmpty())
            continue;
        // A tile's left and top are multiples of the tile side even when its right or bottom is
        // cut, so the division gives back its grid position. The index was reset before the loop,
        // so a tile let go can be saved again by a later write.
        const int s = UndoHistory::tileSide;
        indexOfTile[std::size_t(tile.rect.Top / s) * tilesX + tile.rect.Left / s]
            = std::int32_t(kept.size());
        tileBytes += pixelBytes(tile.rect);
        changed = UnionRect(changed, tile.rect);
        kept.push_back(std::move(tile));
    }
    tiles = std::move(kept);
}

TRect HistoryStep::exchange(std::unique_ptr<TBitmap>& image, ReducedCopies& imageReduced)
{
    // Swapping makes one step serve both directions: after an undo it holds what redo needs, and a
    // second exchange restores the first state.
    if (picture) {
        std::swap(image, picture);
        std::swap(imageReduced, reduced);
        return image->BoundsRect();
    }
    for (Tile& tile : tiles) {
        const int w = tile.rect.Width();
        std::uint32_t* kept = tile.pixels.get();
        for (int y = tile.rect.Top; y < tile.rect.Bottom; ++y, kept += w)
            std::swap_ranges(kept, kept + w, rowOf(*image, y, tile.rect.Left));
    }
    // The area is the union of whole tiles, not the exact pixels written: a step that wrote only
    // pixel (300, 10) of a large picture reports 256 to 512 by 0 to 256.
    imageReduced.changed(changed);
    return changed;
}

// ---- the lists ---------------------------------------------------------------------------------

namespace {

using Steps = std::vector<std::unique_ptr<HistoryStep>>;

std::size_t bytesOf(const Steps& list)
{
    std::size_t bytes = 0;
    for (const auto& step : list)
        bytes += step->bytes();
    return bytes;
}

// Drops the oldest steps of list, keeping at least `keep`, while `bytes` exceeds the limit;
// returns what `bytes` comes down to.
std::size_t dropOldest(Steps& list, std::size_t keep, std::size_t bytes, std::size_t limit)
{
    // The count may include bytes held outside the list, so keep can end the loop while it is
    // still over the limit. With steps of 300, 200 and 100, a count of 900, a limit of 500 and
    // keep 1, the first two go and 400 is returned.
    while (bytes > limit && list.size() > keep) {
        bytes -= list.front()->bytes();
        list.erase(list.begin());
    }
    return bytes;
}

} // namespace

std::size_t UndoHistory::defaultBudget()
{
    const std::uint64_t memory = physicalMemoryBytes();
    if (memory == UINT64_MAX)
        return std::size_t(1) << 30;
    return std::size_t(memory / 4);
}

UndoHistory::UndoHistory(std::size_t budget)
    : limit(budget)
{
}

UndoHistory::~UndoHistory() = default;

std::size_t UndoHistory::bytes() const { return bytesOf(FGeriAl) + bytesOf(FYinele); }

void UndoHistory::setBudget(std::size_t bytes)
{
    limit = bytes;
    trim();
}

std::size_t UndoHistory::undoBytes() const
{
    return FGeriAl.empty() ? 0 : FGeriAl.back()->exchangedBytes();
}

std::size_t UndoHistory::redoBytes() const
{
    return FYinele.empty() ? 0 : FYinele.back()->exchangedBytes();
}

std::uint64_t UndoHistory::newestStep() const { return FGeriAl.empty() ? 0 : FGeriAl.back()->id; }

void UndoHistory::clear()
{
    FGeriAl.clear();
    FYinele.clear();
}

// Over budget: drop the oldest undo steps, then the farthest redo steps; the nearest step in
// each direction always stays.
void UndoHistory::trim()
{
    // The total covers both lists, and what remains after the undo steps is passed on. The front
    // of the redo list is the step undone first, so it is the farthest from the picture.
    const std::size_t left = dropOldest(FGeriAl, 1, bytes() + besides(), limit);
    dropOldest(FYinele, 1, left, limit);
}

void UndoHistory::makeRoom(std::size_t bytes)
{
    // Even the newest step may go, since the whole step about to begin takes its place. Redo steps
    // are not counted because recordDone clears them.
    dropOldest(FGeriAl, 0, bytesOf(FGeriAl) + besides() + bytes, limit);
}

void UndoHistory::beginLocal(const TBitmap& image)
{
    FGeriAl.push_back(std::make_unique<HistoryStep>(++stepsBegun, image));
}

void UndoHistory::beginWhole(std::unique_ptr<TBitmap>&& before, ReducedCopies&& reduced)
{
    // Room in the list comes first, so the emplace below has nothing to reallocate and cannot fail
    // once the picture has moved into the step.
    FGeriAl.reserve(FGeriAl.size() + 1);
    // The step is allocated before its arguments are moved into it.
    FGeriAl.emplace_back(new HistoryStep(stepsBegun + 1, std::move(before), std::move(reduced)));
    // Counted only after the step exists. Ids therefore start at 1, and newestStep can use 0 for
    // an empty list.
    ++stepsBegun;
}

void UndoHistory::recordDone()
{
    while (FGeriAl.size() > std::size_t(GERI_AL_SINIRI))
        FGeriAl.erase(FGeriAl.begin());
    FYinele.clear();
}

TRect UndoHistory::abandonNewest(std::unique_ptr<TBitmap>& image, ReducedCopies& reduced)
{
    // There must be an undo step. The exchange leaves the failed change's pixels in the step, and
    // they go with it instead of becoming a redo.
    const TRect r = FGeriAl.back()->exchange(image, reduced);
    FGeriAl.pop_back();
    return r;
}

void UndoHistory::willWrite(const TBitmap& image, const TRect& r)
{
    // Cleared even when there is no undo step to save into: redo tiles swapped into a picture
    // changed since would mix two states.
    FYinele.clear();
    if (FGeriAl.empty())
        return;
    HistoryStep& newest = *FGeriAl.back();
    // Zero for a whole step, for an area outside the picture and for tiles already saved, so
    // repeated strokes over the same tiles drop no history.
    const std::size_t more = newest.bytesToSave(r);
    if (more == 0)
        return;
    // The step being written is never dropped: its tiles are still coming.
    dropOldest(FGeriAl, 1, bytesOf(FGeriAl) + besides() + more, limit);
    newest.save(image, r);
}

std::size_t UndoHistory::tilesKept() const
{
    return FGeriAl.empty() ? 0 : FGeriAl.back()->tileCount();
}

void UndoHistory::forgetOutside(const TRect& r, std::size_t keptBefore)
{
    if (!FGeriAl.empty())
        FGeriAl.back()->forgetOutside(r, keptBefore);
}

std::optional<TRect> UndoHistory::exchange(
    TAdimListesi& from, TAdimListesi& to, std::unique_ptr<TBitmap>& image, ReducedCopies& reduced)
{
    if (from.empty())
        return std::nullopt;
    const TRect r = from.back()->exchange(image, reduced);
    to.push_back(std::move(from.back()));
    from.pop_back();
    // A whole step can weigh more after the swap: undoing a change that grew the picture leaves
    // the larger picture in the step. The step just moved is the last of its list, so trimming
    // keeps it.
    trim();
    return r;
}

std::optional<TRect> UndoHistory::undo(std::unique_ptr<TBitmap>& image, ReducedCopies& reduced)
{
    return exchange(FGeriAl, FYinele, image, reduced);
}

std::optional<TRect> UndoHistory::redo(std::unique_ptr<TBitmap>& image, ReducedCopies& reduced)
{
    return exchange(FYinele, FGeriAl, image, reduced);
}

void UndoHistory::keepReducedOnly(int divisor)
{
    for (const auto& step : FGeriAl)
        step->keepReducedOnly(divisor);
    for (const auto& step : FYinele)
        step->keepReducedOnly(divisor);
}

void UndoHistory::giveUp(std::size_t keepNewest)
{
    // The cap keeps the erase below in range when fewer steps exist than asked for. With five
    // steps and keepNewest 1, the four oldest go.
    const std::size_t keep = std::min(keepNewest, FGeriAl.size());
    // Nothing could be freed, so running the edit again would be pointless; the throw ends
    // withRoom before its second try.
    if (FYinele.empty() && FGeriAl.size() == keep)
        throw OutOfMemory();
    FYinele.clear();
    FGeriAl.erase(FGeriAl.begin(), FGeriAl.end() - std::ptrdiff_t(keep));
}
