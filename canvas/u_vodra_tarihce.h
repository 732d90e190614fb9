// SPDX-License-Identifier: GPL-3.0-or-later
// UndoHistory: the undo and redo lists of the document. A step keeps what the picture held on
// the other side of one change: a local step (a stroke, a shape, a fill, a text, a lift, a paste,
// a delete) the tiles the change wrote, each saved before its first write; a whole step (a turn,
// a resize, a crop, a colour change, a picture that grew) the whole picture, with the reduced
// copies it had. Undo and redo exchange what a step keeps with the picture, never copying more.
// Invariants: at most GERI_AL_SINIRI undo steps, and the two lists together never more; over the
// byte budget (what the steps keep, their reduced copies and the bytes alsoCounted says) the
// oldest undo steps go first, then the farthest redo steps, but the nearest step in each
// direction always stays. A local step's tiles belong to a picture of the size it was made on.
// Ownership: the lists own their steps; a bitmap handed in becomes the history's.
#pragma once

#include "platform_graphics.h"
#include "u_vodra_tuval_kucult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

// At most this many undo steps are kept.
inline constexpr int GERI_AL_SINIRI = 30;

class HistoryStep;

class UndoHistory {
public:
    // Image pixels per side of the tiles a local step saves.
    static constexpr int tileSide = 256;

    // A quarter of physical memory: a 16000 x 16000 image is 1 GiB, so thirty copies of it would
    // not fit on most machines.
    static std::size_t defaultBudget();

    explicit UndoHistory(std::size_t budget = defaultBudget());
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Bytes held outside the history that count in its budget (the document's reduced copies).
    std::function<std::size_t()> alsoCounted;

    int undoCount() const { return int(FGeriAl.size()); }
    int redoCount() const { return int(FYinele.size()); }
    bool canUndo() const { return !FGeriAl.empty(); }
    bool canRedo() const { return !FYinele.empty(); }
    std::size_t bytes() const; // both lists
    // Bytes the two lists together may hold besides the document; trims at once.
    void setBudget(std::size_t bytes);
    std::size_t budget() const { return limit; }
    // Bytes the next undo (redo) exchanges with the picture: what a user may wait for.
    std::size_t undoBytes() const;
    std::size_t redoBytes() const;
    // Tells the newest undo step apart from any other, for one who began it: 0 when there is
    // none, a number of its own otherwise.
    std::uint64_t newestStep() const;

    void clear();
    // Begins a local step on image: it keeps the tiles willWrite is told about.
    void beginLocal(const TBitmap& image);
    // The oldest undo steps go so that the budget holds `bytes` more: before a whole step.
    void makeRoom(std::size_t bytes);
    // Begins a whole step keeping `before`, the picture as the step found it, with `reduced`, its
    // reduced copies. Both are taken only once the step exists: when that fails they stay.
    void beginWhole(std::unique_ptr<TBitmap>&& before, ReducedCopies&& reduced);
    // The step begun is complete: at most GERI_AL_SINIRI undo steps, nothing left to redo.
    void recordDone();
    // Takes the newest undo step out and gives image (and reduced) back what it keeps: a change
    // that failed. Returns the part of the picture that changed.
    TRect abandonNewest(std::unique_ptr<TBitmap>& image, ReducedCopies& reduced);
    // Before image changes inside r (image pixels; may reach past it): a local newest undo step
    // saves the tiles of r it has not saved yet, making room first. Nothing is left to redo
    // afterwards: a redo step fits only the picture an undo left.
    void willWrite(const TBitmap& image, const TRect& r);
    // Tiles the newest undo step keeps.
    std::size_t tilesKept() const;
    // The newest undo step lets go of the tiles it saved after its first `keptBefore` that lie
    // wholly outside r: for a change known only afterwards, all of whose tiles were saved first
    // and which wrote only inside r.
    void forgetOutside(const TRect& r, std::size_t keptBefore);
    // Exchanges the newest step of one list with the picture and moves it to the other list;
    // returns the part of the picture that changed (all of it for a whole step), nothing when
    // there is nothing to undo (redo).
    std::optional<TRect> undo(std::unique_ptr<TBitmap>& image, ReducedCopies& reduced);
    std::optional<TRect> redo(std::unique_ptr<TBitmap>& image, ReducedCopies& reduced);
    // The reduced copies steps keep: only those of `divisor` (1: none) stay.
    void keepReducedOnly(int divisor);

    // Runs edit, which must leave everything as it was when it fails, and returns its result.
    // When memory runs out in it, the history is given up to make room (all of it but the newest
    // `keepNewest` undo steps) and edit runs once more; if that fails too, or there was nothing
    // to give up, OutOfMemory reaches the caller.
    template <typename Edit> decltype(auto) withRoom(std::size_t keepNewest, Edit&& edit);
    // Redo steps go first, then every undo step but the newest keepNewest; OutOfMemory when there
    // is nothing to give up.
    void giveUp(std::size_t keepNewest);

private:
    using TAdimListesi = std::vector<std::unique_ptr<HistoryStep>>; // oldest first

    std::size_t besides() const { return alsoCounted ? alsoCounted() : 0; }
    void trim();
    std::optional<TRect> exchange(TAdimListesi& from, TAdimListesi& to,
        std::unique_ptr<TBitmap>& image, ReducedCopies& reduced);

    TAdimListesi FGeriAl;
    TAdimListesi FYinele;
    std::size_t limit;
    std::uint64_t stepsBegun = 0;
};

template <typename Edit> decltype(auto) UndoHistory::withRoom(std::size_t keepNewest, Edit&& edit)
{
    try {
        return edit();
    } catch (const OutOfMemory&) {
    } catch (const std::bad_alloc&) {
    }
    giveUp(keepNewest);
    try {
        return edit();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory();
    }
}
