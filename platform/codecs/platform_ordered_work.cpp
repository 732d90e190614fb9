// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_ordered_work.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Starts up to `wanted` threads, each running work(its number); fewer when the system refuses
// one (a process or task limit), and then those started share all the items.
void startWorkers(
    std::vector<std::jthread>& threads, int wanted, const std::function<void(int)>& work)
{
    // Reserved up front, so running out of memory shows before any thread runs and no emplace_back
    // has to move the threads already started.
    threads.reserve(std::size_t(wanted));
    for (int t = 0; t < wanted; ++t) {
        try {
            threads.emplace_back(work, t);
        } catch (const std::system_error&) {
            return;
        }
    }
}

// All the work on the calling thread, for when no worker thread could be started.
bool inOrderHere(std::size_t count, const std::function<void(std::size_t, int)>& make,
    const std::function<bool(std::size_t)>& use)
{
    // Follows the same contract as the threaded path: false when make runs out of memory or use
    // declines an item. The worker number is 0 throughout, and an exception from use simply passes
    // through to the caller.
    for (std::size_t item = 0; item < count; ++item) {
        try {
            make(item, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!use(item))
            return false;
    }
    return true;
}

} // namespace

// Finds out by starting an empty thread and joining it, so the answer holds for that moment only;
// startWorkers still copes with a refusal later.
bool threadsCanStart()
{
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

int threadsFor(int workers, std::size_t count)
{
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of 1. With 8 hardware
    // threads, 4 workers and 2 items the result is 2; with no items it is still 1.
    const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
    return int(std::max<std::size_t>(
        1, std::min({ std::size_t(hardware), std::size_t(std::max(workers, 1)), count })));
}

bool orderedWork(std::size_t count, std::size_t ahead, int workers,
    const std::function<void(std::size_t, int)>& make, const std::function<bool(std::size_t)>& use)
{
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    ahead = std::max<std::size_t>(ahead, 1);
    std::mutex lock;
    std::condition_variable changed;
    // An item goes into slot item % ahead. With ahead 3 and used 2, items 2, 3 and 4 may be in the
    // making, in slots 2, 0 and 1; item 5 would share slot 2 and waits until used is 3. All but
    // next is guarded by lock.
    std::vector<std::size_t> madeInto(ahead, none); // slot -> the item made into it
    std::size_t used = 0; // items used so far
    bool failed = false, stop = false;
    std::atomic<std::size_t> next { 0 };
    const auto work = [&](int worker) {
        // The atomic counter gives each item to one worker, so any number of threads covers them
        // all.
        for (std::size_t item; (item = next++) < count;) {
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return stop || item < used + ahead; });
                if (stop)
                    return;
            }
            try {
                make(item, worker);
            } catch (const std::bad_alloc&) {
                const std::lock_guard<std::mutex> hold(lock);
                failed = stop = true;
                changed.notify_all();
                return;
            }
            const std::lock_guard<std::mutex> hold(lock);
            madeInto[item % ahead] = item;
            changed.notify_all();
        }
    };
    // From here the calling thread uses the items strictly in order, whatever order they are
    // finished in.
    bool ok = true;
    std::exception_ptr thrown;
    {
        std::vector<std::jthread> threads;
        startWorkers(threads, threadsFor(workers, count), work);
        if (threads.empty())
            return inOrderHere(count, make, use);
        for (std::size_t item = 0; item < count && ok; ++item) {
            {
                std::unique_lock<std::mutex> hold(lock);
                // Comparing with the item's own number tells it from an earlier item left in the
                // same slot.
                changed.wait(hold, [&] { return failed || madeInto[item % ahead] == item; });
                if (failed)
                    break;
            }
            try {
                ok = use(item);
            } catch (...) {
                // Held back until the workers are joined: leaving at once would join threads that
                // still wait for used to advance, with stop never set.
                thrown = std::current_exception();
                ok = false;
            }
            const std::lock_guard<std::mutex> hold(lock);
            used = item + 1;
            changed.notify_all();
        }
        // Declared after threads, so it is destroyed first: the lock is free again when the
        // jthreads join, and the woken workers can take it to see stop.
        const std::lock_guard<std::mutex> hold(lock);
        stop = true;
        changed.notify_all();
    }
    if (thrown)
        std::rethrow_exception(thrown);
    // The workers are joined by now, so failed is read without the lock.
    return ok && !failed;
}
