#include "platform_progress.h"

#include <algorithm>
#include <utility>

namespace {

thread_local WorkProgress* current = nullptr;
ProgressObserver observer;

} // namespace

void WorkProgress::report(std::uint64_t done, std::uint64_t total)
{
    const double share = total == 0 ? 1.0 : double(std::min(done, total)) / double(total);
    parts.store(std::uint32_t(share * allParts), std::memory_order_relaxed);
    reported();
    if (observer)
        observer(*this);
}

void setProgressObserver(ProgressObserver newObserver) { observer = std::move(newObserver); }

ProgressScope::ProgressScope(WorkProgress& progress)
    : outer(current)
{
    current = &progress;
}

ProgressScope::~ProgressScope() { current = outer; }

void reportProgress(std::uint64_t done, std::uint64_t total)
{
    if (current)
        current->report(done, total);
}

bool stopRequested() { return current && current->stopRequested(); }
