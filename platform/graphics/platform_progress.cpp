// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_progress.h"

#include <algorithm>
#include <utility>

namespace {

// Routes a thread's progress reports to the WorkProgress installed for it. reportProgress maps
// done/total into the part in force, and WorkProgress::report stores the share and then calls the
// hooks. Scopes and parts save the thread's state and restore it when destroyed, so they must end
// in reverse order of creation.
thread_local WorkProgress* current = nullptr;
thread_local double partFrom = 0; // the part of the whole that reports fill
thread_local double partTo = 1;
ProgressObserver observer;

} // namespace

void WorkProgress::report(std::uint64_t done, std::uint64_t total)
{
    // An empty job counts as finished, and done beyond total is capped at 1.
    const double share = total == 0 ? 1.0 : double(std::min(done, total)) / double(total);
    parts.store(std::uint32_t(share * allParts), std::memory_order_relaxed);
    // Called after the store, so that both hooks read the new share.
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

ProgressPart::ProgressPart(double from, double to)
    : outerFrom(partFrom)
    , outerTo(partTo)
{
    // Computed from the saved bounds, as partFrom changes first: (0, 0.5) inside [0.5, 1] gives
    // [0.5, 0.75].
    partFrom = outerFrom + from * (outerTo - outerFrom);
    partTo = outerFrom + to * (outerTo - outerFrom);
}

ProgressPart::~ProgressPart()
{
    partFrom = outerFrom;
    partTo = outerTo;
}

// Shares in 1/2^20, so that a part's share of the whole stays exact enough.
void reportProgress(std::uint64_t done, std::uint64_t total)
{
    if (!current)
        return;
    if (partFrom == 0 && partTo == 1) {
        current->report(done, total);
        return;
    }
    constexpr double whole = 1 << 20;
    const double share = total == 0 ? 1.0 : double(std::min(done, total)) / double(total);
    // Halfway through [0.5, 0.75] is 0.625, reported as 655360 of 1048576.
    current->report(
        std::uint64_t((partFrom + share * (partTo - partFrom)) * whole), std::uint64_t(whole));
}

bool stopRequested() { return current && current->stopRequested(); }
