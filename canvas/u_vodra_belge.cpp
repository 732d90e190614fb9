// SPDX-License-Identifier: GPL-3.0-or-later
// Document: the picture, its selection, its history and its reduced copies.
#include "u_vodra_belge.h"

#include "u_vodra_islem.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// A fill is tried first on a copy of a square this many pixels across round the seed.
constexpr int firstFillWindow = 1024;

// Whether a region filled inside a window of the picture reaches a window edge that is not an
// edge of the picture: the region may then go on beyond the window.
bool mayGoOnPast(const TRect& filled, const TRect& window, const TRect& picture)
{
    return (filled.Left == window.Left && window.Left > picture.Left)
        || (filled.Top == window.Top && window.Top > picture.Top)
        || (filled.Right == window.Right && window.Right < picture.Right)
        || (filled.Bottom == window.Bottom && window.Bottom < picture.Bottom);
}

// Copies r of the picture from part, which holds the picture's pixels from `origin` on.
void copyBack(TBitmap& picture, const TBitmap& part, TPoint origin, const TRect& r)
{
    const std::size_t bytes = std::size_t(r.Width()) * 4;
    for (int y = r.Top; y < r.Bottom; ++y)
        std::memcpy(picture.ScanLine(y) + std::size_t(r.Left) * 4,
            part.ScanLine(y - origin.Y) + std::size_t(r.Left - origin.X) * 4, bytes);
}

} // namespace

Document::Document()
    : FVodra(BosBitmap(1, 1, clWhite))
{
    stepHistory.alsoCounted = [this] { return reduced.bytes(); };
}

void Document::report(const TRect& r)
{
    if (onChanged)
        onChanged(r);
}

void Document::changed(const TRect& r)
{
    reduced.changed(r);
    report(r);
}

void Document::write(const TRect& r, const std::function<void(TBitmap&)>& draw)
{
    stepHistory.withRoom(1, [&] { stepHistory.willWrite(*FVodra, r); });
    draw(*FVodra);
    changed(r);
}

TRect Document::writeReturningExtent(const std::function<TRect(TBitmap&)>& edit)
{
    const std::size_t keptBefore = stepHistory.tilesKept();
    stepHistory.withRoom(1, [&] { stepHistory.willWrite(*FVodra, bounds()); });
    const TRect r = edit(*FVodra);
    stepHistory.forgetOutside(r, keptBefore);
    changed(r);
    return r;
}

// The fill runs on a copy of a window round the seed, which grows while the filled region
// reaches a window edge inside the picture; once a window would hold a quarter of the picture,
// the fill runs on the picture itself, all of it kept first.
TRect Document::fill(TPoint P, TColor Renk)
{
    const TRect all = bounds();
    if (!all.Contains(P))
        return TRect {};
    const std::int64_t area = std::int64_t(all.Width()) * all.Height();
    for (std::int64_t half = firstFillWindow / 2; 16 * half * half < area; half *= 4) {
        const TRect window = IntersectRect(
            TRect { int(P.X - half), int(P.Y - half), int(P.X + half), int(P.Y + half) }, all);
        const std::unique_ptr<TBitmap> part = BolgeKopya(*FVodra, window);
        const TRect filled = DolguUygula(*part, P.X - window.Left, P.Y - window.Top, Renk, 0)
                                 .Offset(window.Left, window.Top);
        if (filled.IsEmpty())
            return filled;
        if (mayGoOnPast(filled, window, all))
            continue;
        write(filled, [&](TBitmap& picture) {
            copyBack(picture, *part, TPoint { window.Left, window.Top }, filled);
        });
        return filled;
    }
    return writeReturningExtent(
        [&](TBitmap& picture) { return DolguUygula(picture, P.X, P.Y, Renk, 0); });
}

void Document::setFloating(std::unique_ptr<TBitmap> bitmap)
{
    FSecimBmp = std::move(bitmap);
    floatingChanged();
}

void Document::floatingChanged() { floatingReduced.reset(); }

bool Document::stamp()
{
    if (!FSecimBmp)
        return false;
    write(FSecim,
        [&](TBitmap& picture) { picture.Canvas().Draw(FSecim.Left, FSecim.Top, *FSecimBmp); });
    setFloating(nullptr);
    return true;
}

void Document::startWith(std::unique_ptr<TBitmap> picture)
{
    FVodra = std::move(picture);
    stepHistory.clear();
    reduced.replaced(*FVodra);
    report(bounds());
}

void Document::record(const std::function<void()>& change)
{
    withRoomFromHistory([&] {
        stepHistory.beginLocal(*FVodra);
        if (change) {
            try {
                change();
            } catch (...) {
                report(stepHistory.abandonNewest(FVodra, reduced));
                throw;
            }
        }
        stepHistory.recordDone();
    });
}

void Document::recordWhole(const std::function<void(TBitmap&)>& change)
{
    withRoomFromHistory([&] {
        // Room is made before copying, so the budget holds also while the copy is being made.
        stepHistory.makeRoom(FVodra->ByteSize() + reduced.bytes());
        std::unique_ptr<TBitmap> before = BitmapKopya(*FVodra);
        stepHistory.beginWhole(std::move(before), std::move(reduced));
        reduced = ReducedCopies {};
        try {
            change(*FVodra);
        } catch (...) {
            stepHistory.abandonNewest(FVodra, reduced);
            throw;
        }
        stepHistory.recordDone();
    });
    report(bounds());
}

void Document::recordReplacement(std::unique_ptr<TBitmap> Yeni)
{
    stepHistory.makeRoom(FVodra->ByteSize() + reduced.bytes());
    stepHistory.beginWhole(std::move(FVodra), std::move(reduced));
    reduced = ReducedCopies {};
    stepHistory.recordDone();
    FVodra = std::move(Yeni);
    report(bounds());
}

bool Document::abandonStep(std::uint64_t step)
{
    if (step == 0 || stepHistory.newestStep() != step)
        return false;
    report(stepHistory.abandonNewest(FVodra, reduced));
    return true;
}

bool Document::exchanged(const std::optional<TRect>& r)
{
    if (!r)
        return false;
    reduced.keepOnly(divisorInView); // a step's own reduced copies may be of another zoom
    report(*r);
    return true;
}

bool Document::undo() { return exchanged(stepHistory.undo(FVodra, reduced)); }

bool Document::redo() { return exchanged(stepHistory.redo(FVodra, reduced)); }

const TBitmap& Document::reducedLevel(int divisor, const TRect& needed)
{
    return reduced.level(*FVodra, divisor, needed);
}

void Document::keepReducedOnly(int divisor)
{
    divisorInView = divisor;
    reduced.keepOnly(divisor);
    stepHistory.keepReducedOnly(divisor);
}

const TBitmap& Document::reducedFloating(int divisor)
{
    if (!floatingReduced || floatingReducedDivisor != divisor) {
        const TRect all
            = ReducedCopies::levelRect(FSecimBmp->Width(), FSecimBmp->Height(), divisor);
        floatingReduced = reducedCopy(*FSecimBmp, divisor, all);
        floatingReducedDivisor = divisor;
    }
    return *floatingReduced;
}
