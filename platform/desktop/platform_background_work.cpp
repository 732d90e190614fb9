// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_background_work.h"

#include <cstdlib>
#include <utility>

// Runs work on one long-lived thread and returns its outcome through the event queue. run() fills
// pending and wakes loop(), which runs the work unlocked and posts ended() to this object's
// thread.
BackgroundWorker::BackgroundWorker()
{
    thread = std::thread([this] { loop(); });
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return ready; });
}

BackgroundWorker::~BackgroundWorker()
{
    {
        const std::lock_guard lock(mutex);
        quitting = true;
        if (current)
            current->requestStop();
    }
    wake.notify_all();
    thread.join();
}

void BackgroundWorker::run(std::function<void()> work, Finished whenFinished)
{
    // Set before pending is published under the mutex, so the worker that takes the work also sees
    // its progress.
    current = std::make_unique<WorkProgress>();
    finished = std::move(whenFinished);
    {
        const std::lock_guard lock(mutex);
        pending = std::move(work);
    }
    wake.notify_all();
}

void BackgroundWorker::loop()
{
    // The thread's allocator arena is made now, while memory is plentiful.
    void* volatile first = std::malloc(64);
    std::free(first);
    std::unique_lock lock(mutex);
    ready = true;
    wake.notify_all();
    for (;;) {
        wake.wait(lock, [this] { return quitting || pending; });
        // Tested before pending is taken, so work not yet begun is dropped at shutdown.
        if (quitting)
            return;
        const std::function<void()> work = std::exchange(pending, {});
        WorkProgress& progress = *current;
        lock.unlock();
        std::exception_ptr error;
        {
            const ProgressScope scope(progress);
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        }
        // Queued to this object's thread; dropped by Qt if the object is gone by then.
        QMetaObject::invokeMethod(
            this, [this, error] { ended(error); }, Qt::QueuedConnection);
        lock.lock();
    }
}

void BackgroundWorker::ended(std::exception_ptr error)
{
    // Both members are emptied before the callback runs, so it finds busy() false and may call
    // run() again without its new finished being overwritten.
    current.reset();
    std::exchange(finished, {})(error);
}
