// UndoHistory: snapshots, the step limit, the byte budget and making room when memory runs out.
#include "u_vodra_tarihce.h"

#include "u_vodra_islem.h"

#include <cstdint>
#include <utility>

namespace {

std::size_t bytesOf(const std::vector<std::unique_ptr<TBitmap>>& list)
{
    std::size_t bytes = 0;
    for (const auto& b : list)
        bytes += b->ByteSize();
    return bytes;
}

// Drops the oldest steps of list, keeping at least `keep`, while `bytes` exceeds the limit;
// returns what `bytes` comes down to.
std::size_t dropOldest(std::vector<std::unique_ptr<TBitmap>>& list, std::size_t keep,
    std::size_t bytes, std::size_t limit)
{
    while (bytes > limit && list.size() > keep) {
        bytes -= list.front()->ByteSize();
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

std::size_t UndoHistory::bytes() const { return bytesOf(FGeriAl) + bytesOf(FYinele); }

void UndoHistory::setBudget(std::size_t bytes)
{
    limit = bytes;
    trim();
}

void UndoHistory::clear()
{
    FGeriAl.clear();
    FYinele.clear();
}

// Over budget: drop the oldest undo steps, then the farthest redo steps; the nearest step in
// each direction always stays.
void UndoHistory::trim()
{
    const std::size_t left = dropOldest(FGeriAl, 1, bytes(), limit);
    dropOldest(FYinele, 1, left, limit);
}

void UndoHistory::makeRoomFor(std::size_t bytes)
{
    dropOldest(FGeriAl, 0, bytesOf(FGeriAl) + bytes, limit);
}

void UndoHistory::recordDone()
{
    while (FGeriAl.size() > std::size_t(GERI_AL_SINIRI))
        FGeriAl.erase(FGeriAl.begin());
    FYinele.clear();
}

void UndoHistory::record(std::unique_ptr<TBitmap>& image, const std::function<void()>& change)
{
    makeRoomFor(image->ByteSize());
    FGeriAl.push_back(BitmapKopya(*image));
    if (change) {
        try {
            change();
        } catch (...) {
            image = std::move(FGeriAl.back());
            FGeriAl.pop_back();
            throw;
        }
    }
    recordDone();
}

void UndoHistory::recordReplaced(std::unique_ptr<TBitmap> old)
{
    makeRoomFor(old->ByteSize());
    FGeriAl.push_back(std::move(old));
    recordDone();
}

bool UndoHistory::undo(std::unique_ptr<TBitmap>& image)
{
    if (FGeriAl.empty())
        return false;
    FYinele.push_back(std::move(image));
    image = std::move(FGeriAl.back());
    FGeriAl.pop_back();
    trim();
    return true;
}

bool UndoHistory::redo(std::unique_ptr<TBitmap>& image)
{
    if (FYinele.empty())
        return false;
    FGeriAl.push_back(std::move(image));
    image = std::move(FYinele.back());
    FYinele.pop_back();
    trim();
    return true;
}

void UndoHistory::giveUp(std::size_t keepNewest)
{
    const std::size_t keep = std::min(keepNewest, FGeriAl.size());
    if (FYinele.empty() && FGeriAl.size() == keep)
        throw OutOfMemory();
    FYinele.clear();
    FGeriAl.erase(FGeriAl.begin(), FGeriAl.end() - std::ptrdiff_t(keep));
}
