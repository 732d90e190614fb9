// UndoHistory: the undo and redo lists of the document. Each step is a snapshot of the whole
// image from the other side of a change; undo and redo move bitmaps between the image and the
// lists, never copying them.
// Invariants: at most GERI_AL_SINIRI undo steps, and the two lists together never more; over the
// byte budget the oldest undo steps go first, then the farthest redo steps, but the nearest step
// in each direction always stays.
// Ownership: the lists own their snapshots; a bitmap handed in becomes the history's.
#pragma once

#include "platform_graphics.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <vector>

// At most this many undo snapshots are kept.
inline constexpr int GERI_AL_SINIRI = 30;

class UndoHistory {
public:
    // A quarter of physical memory: a 16000 x 16000 image is 1 GiB per snapshot, so thirty full
    // snapshots would not fit on most machines.
    static std::size_t defaultBudget();

    explicit UndoHistory(std::size_t budget = defaultBudget());

    int undoCount() const { return int(FGeriAl.size()); }
    int redoCount() const { return int(FYinele.size()); }
    bool canUndo() const { return !FGeriAl.empty(); }
    bool canRedo() const { return !FYinele.empty(); }
    std::size_t bytes() const; // both lists
    // Bytes the two lists together may hold besides the document; trims at once.
    void setBudget(std::size_t bytes);
    std::size_t budget() const { return limit; }

    void clear();
    // Records a copy of image as one step and runs change within it: a change that fails gets
    // image back from the snapshot (whatever it did to the pixels) and records nothing. Room is
    // made before copying, so the budget holds also while the copy is being made.
    void record(std::unique_ptr<TBitmap>& image, const std::function<void()>& change = {});
    // Records the image a replacement takes away, itself: no copy, so this never runs out of
    // memory.
    void recordReplaced(std::unique_ptr<TBitmap> old);
    // Moves image to the other list and gives it the newest step of this one; false, image
    // untouched, when there is nothing to undo (redo).
    bool undo(std::unique_ptr<TBitmap>& image);
    bool redo(std::unique_ptr<TBitmap>& image);

    // Runs edit, which must leave everything as it was when it fails, and returns its result.
    // When memory runs out in it, the history is given up to make room (all of it but the newest
    // `keepNewest` undo steps) and edit runs once more; if that fails too, or there was nothing
    // to give up, OutOfMemory reaches the caller.
    template <typename Edit> decltype(auto) withRoom(std::size_t keepNewest, Edit&& edit);
    // Redo steps go first, then every undo step but the newest keepNewest; OutOfMemory when there
    // is nothing to give up.
    void giveUp(std::size_t keepNewest);

private:
    using TBitmapListesi = std::vector<std::unique_ptr<TBitmap>>; // oldest first

    void makeRoomFor(std::size_t bytes); // the oldest undo steps go so the budget holds them
    void recordDone(); // at most GERI_AL_SINIRI steps, nothing left to redo
    void trim();

    TBitmapListesi FGeriAl;
    TBitmapListesi FYinele;
    std::size_t limit;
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
