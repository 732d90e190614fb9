// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_qt_threads.h"

#include <cstdlib>
#include <memory>

#include <QSemaphore>
#include <QThreadPool>

namespace {

constexpr int startWaitMs = 2000;

void startEveryPoolThread()
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setExpiryTimeout(-1);
    const int count = pool.maxThreadCount();
    // Each task holds its thread until all have started, so that each gets a thread of its own.
    // Shared, since a task whose thread started late may still run after the wait gave up.
    const auto started = std::make_shared<QSemaphore>();
    const auto go = std::make_shared<QSemaphore>();
    for (int i = 0; i < count; ++i)
        pool.start([started, go] {
            // The thread's allocator arena is made now too, while memory is plentiful.
            void* volatile first = std::malloc(64);
            std::free(first);
            started->release();
            go->acquire();
        });
    started->tryAcquire(count, startWaitMs);
    go->release(count);
}

} // namespace

void keepQtPoolThreads()
{
    static const bool kept = (startEveryPoolThread(), true);
    (void)kept;
}
