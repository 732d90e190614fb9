#include "platform_memory.h"

#include "platform_error.h"

#include <cstdlib>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

// Length of the mapping that holds a large block: whole huge pages.
std::size_t mappedBytes(std::size_t bytes) { return (bytes + hugePage - 1) & ~(hugePage - 1); }

// The kernel only backs a block with huge pages where a whole 2 MiB-aligned page fits in it, and
// places a mapping whose size is no multiple of 2 MiB on any 4 KiB boundary: map 2 MiB more,
// then give back what lies before and after the aligned block.
void* mapAligned(std::size_t length)
{
    const std::size_t spare = length + hugePage;
    void* raw = mmap(nullptr, spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + hugePage - 1) & ~std::uintptr_t(hugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::size_t tail = start + spare - (aligned + length);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    return reinterpret_cast<void*>(aligned);
}

[[noreturn]] void outOfMemory() { throw OutOfMemory(); }

// Large mappings released lately, most recent last, kept for blocks to be overwritten.
class RecycledMappings {
public:
    // A kept mapping of exactly this length, or nullptr.
    void* take(std::size_t length)
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            if (it->length == length) {
                void* start = it->start;
                kept.erase(std::next(it).base());
                return start;
            }
        return nullptr;
    }

    // Keeps the mapping, letting go of the oldest one beyond the limit; unmaps it at once when
    // it is too large to keep.
    void give(void* start, std::size_t length)
    {
        if (length > maxLength) {
            munmap(start, length);
            return;
        }
        const std::lock_guard<std::mutex> hold(lock);
        kept.push_back(Mapping { start, length });
        if (kept.size() > maxMappings) {
            munmap(kept.front().start, kept.front().length);
            kept.erase(kept.begin());
        }
    }

    // Gives every kept mapping back to the system, for an allocation that found no room.
    void release()
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (const Mapping& m : kept)
            munmap(m.start, m.length);
        kept.clear();
    }

private:
    static constexpr std::size_t maxMappings = 2;
    static constexpr std::size_t maxLength = std::size_t(16) << 20;
    struct Mapping {
        void* start;
        std::size_t length;
    };
    std::mutex lock;
    std::vector<Mapping> kept;
};

// Never destroyed: bitmaps in other static objects may be released after this one would be.
RecycledMappings& recycled()
{
    static RecycledMappings& mappings = *new RecycledMappings;
    return mappings;
}

} // namespace

ZeroedBlock::ZeroedBlock(std::size_t bytes, BlockContents contents)
{
    if (bytes == 0)
        return;
    const bool zeroed = contents == BlockContents::zeroed;
    if (bytes < hugePage) {
        void* p = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
        if (!p)
            outOfMemory();
        this->bytes = static_cast<std::uint8_t*>(p);
    } else {
        if (bytes > SIZE_MAX - 2 * hugePage)
            outOfMemory();
        void* p = zeroed ? nullptr : recycled().take(mappedBytes(bytes));
        if (!p) {
            p = mapAligned(mappedBytes(bytes));
            if (!p) {
                recycled().release(); // what is kept for later must not stand in the way
                p = mapAligned(mappedBytes(bytes));
            }
            if (!p)
                outOfMemory();
            madvise(p, mappedBytes(bytes), MADV_HUGEPAGE);
        }
        this->bytes = static_cast<std::uint8_t*>(p);
    }
    length = bytes;
}

ZeroedBlock::~ZeroedBlock() { release(); }

ZeroedBlock::ZeroedBlock(ZeroedBlock&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr))
    , length(std::exchange(other.length, 0))
{
}

ZeroedBlock& ZeroedBlock::operator=(ZeroedBlock&& other) noexcept
{
    if (this != &other) {
        release();
        bytes = std::exchange(other.bytes, nullptr);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

void ZeroedBlock::release() noexcept
{
    if (!bytes)
        return;
    if (length < hugePage)
        std::free(bytes);
    else
        recycled().give(bytes, mappedBytes(length));
    bytes = nullptr;
    length = 0;
}

std::uint64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return UINT64_MAX;
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}
