// SPDX-License-Identifier: GPL-3.0-or-later
// Document: the picture being edited (FVodra), its selection (FSecim, and FSecimBmp while the
// selection floats), its undo history and the reduced copies shown below 100 %. Every change of
// its pixels, and every replacement of the picture, is reported once through changed(r), which
// refreshes the reduced copies and then tells the view.
// Invariants: FVodra always exists; every write to it goes through write() (or a step's change),
// so the newest undo step keeps what the write overwrote; the reduced copies never show pixels
// older than the last report for the part of them asked for.
// Ownership: the document owns the picture, the floating bitmap, the history and the reduced
// copies; a bitmap handed in becomes the document's.
#pragma once

#include "platform_graphics.h"
#include "u_vodra_tarihce.h"
#include "u_vodra_tuval_kucult.h"

#include <cstdint>
#include <functional>
#include <memory>

class Document {
public:
    Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Pixels inside r (image pixels; may reach past the picture) changed, or the picture was
    // replaced and r is all of it.
    std::function<void(const TRect& r)> onChanged;

    TBitmap& image() const { return *FVodra; }
    TRect bounds() const { return FVodra->BoundsRect(); }
    // Writes to the picture inside r through draw, the newest undo step keeping the old pixels
    // first (older steps make room if memory runs out), then reports r.
    void write(const TRect& r, const std::function<void(TBitmap&)>& draw);
    // A fill as DolguUygula makes it (tolerance 0), the newest undo step keeping only the tiles
    // it changes; returns the rectangle it painted.
    TRect fill(TPoint P, TColor Renk);
    // For a write whose extent only it knows: the newest undo step keeps the whole picture first
    // and lets go again of what lies outside the rectangle edit returns, which is reported.
    TRect writeReturningExtent(const std::function<TRect(TBitmap&)>& edit);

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
    // A local step: change, which writes through write(), as one step; a change that fails is
    // taken back and nothing is recorded. Makes room from the history when memory runs out.
    void record(const std::function<void()>& change = {});
    // A whole step: a copy of the picture, with the reduced copies, then change on the picture
    // itself; a change that fails gets the picture back and records nothing.
    void recordWhole(const std::function<void(TBitmap&)>& change);
    // The picture is replaced by Yeni; the old one, with its reduced copies, is the step.
    void recordReplacement(std::unique_ptr<TBitmap> Yeni);
    // Takes the step begun as `step` (UndoHistory::newestStep) back, if it is still the newest:
    // a change that failed part of the way. False when it is not.
    bool abandonStep(std::uint64_t step);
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
    // Only the reduced copies of `divisor` (the view's; 1: none) are kept, here and in the steps.
    void keepReducedOnly(int divisor);
    // FSecimBmp reduced at `divisor`, its blocks counted from its own corner.
    const TBitmap& reducedFloating(int divisor);

private:
    void changed(const TRect& r); // the reduced copies follow, then the report
    void report(const TRect& r);
    bool exchanged(const std::optional<TRect>& r); // after an undo or a redo

    std::unique_ptr<TBitmap> FVodra;
    TRect FSecim;
    std::unique_ptr<TBitmap> FSecimBmp;
    UndoHistory stepHistory;
    ReducedCopies reduced; // of FVodra; only the level in view is kept
    int divisorInView = 1;
    // FSecimBmp reduced at floatingReducedDivisor; absent until a reduced paint needs it.
    std::unique_ptr<TBitmap> floatingReduced;
    int floatingReducedDivisor = 0;
};
