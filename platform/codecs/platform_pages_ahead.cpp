// SPDX-License-Identifier: GPL-3.0-or-later
// MADV_POPULATE_WRITE (Linux 5.14) makes each page of the range present and writable as a write
// would, leaving a page already present as it is: it races with no write of the caller's. It is
// issued 2 MiB at a time from the end; what the caller has written by then is passed over.
#include "platform_pages_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t step = std::size_t(2) << 20;
constexpr std::size_t worthwhile = std::size_t(8) << 20;

std::uintptr_t pageSize() { return std::uintptr_t(sysconf(_SC_PAGESIZE)); }

// False once the system says it cannot.
bool populate(std::uint8_t* from, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = pageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(from) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(from) + size;
    return madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
#else
    (void)from;
    (void)size;
    return false;
#endif
}

void populateAll(const std::vector<PageRange>& ranges)
{
    for (const PageRange& range : ranges) {
        for (std::size_t done = 0; done < range.size; done += step) {
            const std::size_t size = std::min(step, range.size - done);
            const std::size_t at = range.size - done - size;
            if (!populate(range.begin + at, size))
                return;
        }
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
        worker = std::thread(populateAll, std::move(ranges));
    } catch (const std::system_error&) {
        // no thread to spare: the caller's own writes fault the pages in
    }
}

PagesAhead::~PagesAhead()
{
    if (worker.joinable())
        worker.join();
}
