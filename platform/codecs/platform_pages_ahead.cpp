// SPDX-License-Identifier: GPL-3.0-or-later
// Each page is faulted in by an atomic add of zero to one of its bytes, from the range's end: a
// locked add changes no byte even where the caller writes the same byte at that moment, and a
// page fault holds only its own mapping's lock. Asking the system to populate the range instead
// (MADV_POPULATE_WRITE) holds the whole address space's lock over every fault of the call, and
// a fresh huge page in a virtual machine can take 40 ms: every other thread that maps memory,
// the window's painting among them, waited that long each time.
#include "platform_pages_ahead.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace {

constexpr std::size_t worthwhile = std::size_t(8) << 20;

// Read at each touch, so that the compiler cannot see the add as one that changes nothing and
// make a read of it, which would map the shared zero page instead.
volatile std::uint8_t nothing = 0;

void touchAll(const std::vector<PageRange>& ranges)
{
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    for (const PageRange& range : ranges) {
        for (std::size_t left = range.size; left > 0; left -= std::min(left, page))
            std::atomic_ref<std::uint8_t>(range.begin[left - 1])
                .fetch_add(nothing, std::memory_order_relaxed);
    }
}

} // namespace

PagesAhead::PagesAhead(std::vector<PageRange> ranges)
{
    std::size_t total = 0;
    for (const PageRange& range : ranges)
        total += range.size;
    if (total < worthwhile)
        return;
    try {
        worker = std::thread(touchAll, std::move(ranges));
    } catch (const std::system_error&) {
        // no thread to spare: the caller's own writes fault the pages in
    }
}

PagesAhead::~PagesAhead()
{
    if (worker.joinable())
        worker.join();
}
