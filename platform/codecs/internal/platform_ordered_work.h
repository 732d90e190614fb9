// SPDX-License-Identifier: GPL-3.0-or-later
// Work on worker threads whose results are taken in order on the calling thread, so that an
// encoder can spread the picture's rows over the processor and still write one file front to
// back. The result is the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>

// Runs make(item, worker) for every item 0..count-1 on up to `workers` threads (worker is the
// thread's number, 0..threadsFor(workers, count)-1, for per-thread state) and use(item) on the
// calling thread in the order of the items, each as soon as its make is done. Where the system
// refuses to start a thread (a process or task limit), the threads started do all the items;
// where it refuses every one, the calling thread makes and uses them in turn (as worker 0). At most
// `ahead` items are made and not yet used at a time: make(item) may keep its result in slot item %
// ahead. Returns false, with the workers stopped early, when a make threw std::bad_alloc or a use
// returned false; what a use throws is thrown again once the workers have stopped. make must not
// touch Qt.
bool orderedWork(std::size_t count, std::size_t ahead, int workers,
    const std::function<void(std::size_t item, int worker)>& make,
    const std::function<bool(std::size_t item)>& use);

// How many threads orderedWork starts for count items: no more than the processors, nor than
// asked for, nor than the items, and at least one.
int threadsFor(int workers, std::size_t count);

// Whether the system starts a thread now; where it does not (a process or task limit), work
// that libraries would spread over threads of their own is asked of the calling thread.
bool threadsCanStart();
