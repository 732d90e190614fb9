// Document: the picture, its selection, its history and its reduced copies.
#include "u_vodra_belge.h"

#include "u_vodra_islem.h"

#include <utility>

Document::Document()
    : FVodra(BosBitmap(1, 1, clWhite))
{
    reduced.replaced(*FVodra);
}

void Document::changed(const TRect& r)
{
    reduced.changed(r);
    if (onChanged)
        onChanged(r);
}

void Document::replaced()
{
    reduced.replaced(*FVodra);
    changed(bounds());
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
    FVodra->Canvas().Draw(FSecim.Left, FSecim.Top, *FSecimBmp);
    setFloating(nullptr);
    changed(FSecim);
    return true;
}

void Document::startWith(std::unique_ptr<TBitmap> picture)
{
    FVodra = std::move(picture);
    stepHistory.clear();
    replaced();
}

void Document::replaceWithinStep(std::unique_ptr<TBitmap> picture)
{
    FVodra = std::move(picture);
    replaced();
}

void Document::record(const std::function<void()>& change)
{
    withRoomFromHistory([&] { stepHistory.record(FVodra, change); });
}

void Document::recordReplacement(std::unique_ptr<TBitmap> Yeni)
{
    stepHistory.recordReplaced(std::move(FVodra));
    FVodra = std::move(Yeni);
    replaced();
}

bool Document::undo()
{
    if (!stepHistory.undo(FVodra))
        return false;
    replaced();
    return true;
}

bool Document::redo()
{
    if (!stepHistory.redo(FVodra))
        return false;
    replaced();
    return true;
}

const TBitmap& Document::reducedLevel(int divisor, const TRect& needed)
{
    return reduced.level(*FVodra, divisor, needed);
}

void Document::keepReducedOnly(int divisor) { reduced.keepOnly(divisor); }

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
