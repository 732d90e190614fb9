// Document: the picture being edited (FVodra), its selection (FSecim, and FSecimBmp while the
// selection floats), its undo history and the reduced copies shown below 100 %. Every change of
// its pixels, and every replacement of the picture, is reported once through changed(r), which
// refreshes the reduced copies and then tells the view.
// Invariants: FVodra always exists; the reduced copies never show pixels older than the last
// changed(r) for the part of them asked for.
// Ownership: the document owns the picture, the floating bitmap, the history and the reduced
// copies; a bitmap handed in becomes the document's.
#pragma once

#include "platform_graphics.h"
#include "u_vodra_tarihce.h"
#include "u_vodra_tuval_kucult.h"

#include <functional>
#include <memory>

class Document {
public:
    Document();

    // Called by changed(r): pixels inside r (image pixels; may reach past the picture) changed,
    // or the picture was replaced and r is all of it.
    std::function<void(const TRect& r)> onChanged;

    TBitmap& image() const { return *FVodra; }
    TRect bounds() const { return FVodra->BoundsRect(); }
    // Who writes to image() says so here afterwards.
    void changed(const TRect& r);

    const TRect& selection() const { return FSecim; }
    void setSelection(const TRect& r) { FSecim = r; }
    TBitmap* floating() const { return FSecimBmp.get(); }
    void setFloating(std::unique_ptr<TBitmap> bitmap);
    void floatingChanged(); // FSecimBmp was changed in place
    // Draws a floating selection into the picture at the selection's corner (what falls outside
    // is dropped) and keeps the rectangle; false when nothing floats.
    bool stamp();

    const UndoHistory& history() const { return stepHistory; }
    void setHistoryBudget(std::size_t bytes) { stepHistory.setBudget(bytes); }
    // A new document: the picture is another one and the history starts empty.
    void startWith(std::unique_ptr<TBitmap> picture);
    // The picture is another one within a step already recorded.
    void replaceWithinStep(std::unique_ptr<TBitmap> picture);
    // A snapshot of the picture and change as one step (see UndoHistory::record).
    void record(const std::function<void()>& change = {});
    // The picture is replaced by Yeni and the old one is the step that undoes it.
    void recordReplacement(std::unique_ptr<TBitmap> Yeni);
    bool undo();
    bool redo();
    // See UndoHistory::withRoom; a floating selection keeps the step that undoes its lift or
    // paste, or undo could not take it back.
    template <typename Edit> decltype(auto) withRoomFromHistory(Edit&& edit)
    {
        return stepHistory.withRoom(FSecimBmp ? 1 : 0, std::forward<Edit>(edit));
    }

    // Level `divisor` of the reduced copies, up to date at least inside `needed` (level pixels).
    const TBitmap& reducedLevel(int divisor, const TRect& needed);
    void keepReducedOnly(int divisor); // see ReducedCopies::keepOnly
    // FSecimBmp reduced at `divisor`, its blocks counted from its own corner.
    const TBitmap& reducedFloating(int divisor);

private:
    void replaced(); // FVodra is another bitmap now

    std::unique_ptr<TBitmap> FVodra;
    TRect FSecim;
    std::unique_ptr<TBitmap> FSecimBmp;
    UndoHistory stepHistory;
    ReducedCopies reduced; // reduced copies of FVodra; only the level in view is kept
    // FSecimBmp reduced at floatingReducedDivisor; absent until a reduced paint needs it.
    std::unique_ptr<TBitmap> floatingReduced;
    int floatingReducedDivisor = 0;
};
