// SPDX-License-Identifier: GPL-3.0-or-later
// How far long work has come, and the request to stop it. The work (a decoder reading its file,
// an encoder writing rows, an image operation going through its bands) calls reportProgress on
// whatever thread it runs; whoever runs it installs a WorkProgress for that thread with a
// ProgressScope, reads the share done from any thread, and may ask it to stop. Without a scope a
// report costs a thread-local read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

class WorkProgress {
public:
    WorkProgress() = default;
    virtual ~WorkProgress() = default;
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // The share of the last report, 0..1; any thread.
    double share() const { return double(parts.load(std::memory_order_relaxed)) / allParts; }
    // Any thread; work that can stop sees it at its next report.
    void requestStop() { stop.store(true, std::memory_order_relaxed); }
    bool stopRequested() const { return stop.load(std::memory_order_relaxed); }

    // done of total units (bytes, rows); on the working thread.
    void report(std::uint64_t done, std::uint64_t total);

protected:
    // After each report, on the working thread: a scope on the user's thread lets the window
    // repaint here.
    virtual void reported() { }

private:
    static constexpr std::uint32_t allParts = 1u << 16;
    std::atomic<std::uint32_t> parts { 0 };
    std::atomic<bool> stop { false };
};

// Installs progress for the calling thread until the scope ends; scopes nest.
class ProgressScope {
public:
    explicit ProgressScope(WorkProgress& progress);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    WorkProgress* outer;
};

// Tests pace and watch long work: the observer runs on the working thread after every report of
// every WorkProgress (it may wait there, as a slow disk would). Set it only while no work runs;
// empty for none.
using ProgressObserver = std::function<void(WorkProgress& progress)>;
void setProgressObserver(ProgressObserver observer);

// While it lives, the calling thread's reports count as the part [from, to] of the whole (0..1)
// of the part in force: work in passes gives each its share, so that the bar never runs back.
class ProgressPart {
public:
    ProgressPart(double from, double to);
    ~ProgressPart();
    ProgressPart(const ProgressPart&) = delete;
    ProgressPart& operator=(const ProgressPart&) = delete;

private:
    double outerFrom;
    double outerTo;
};

// To the calling thread's WorkProgress, if any.
void reportProgress(std::uint64_t done, std::uint64_t total);
// Whether the calling thread's WorkProgress was asked to stop; false without one.
bool stopRequested();

// reportProgress for a loop over rows: at every 32nd row and the last, often enough for a
// progress bar, rarely enough to cost nothing beside the rows themselves.
inline void reportRows(int done, int total)
{
    if ((done & 31) == 0 || done == total)
        reportProgress(std::uint64_t(done), std::uint64_t(total));
}
