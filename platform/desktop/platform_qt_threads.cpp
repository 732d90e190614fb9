// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_qt_threads.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include <QSemaphore>
#include <QThreadPool>

namespace {

constexpr int startWaitMs = 2000;

struct Gathering {
    std::atomic<int> arrived = 0;
    QSemaphore go;
};

void startEveryPoolThread()
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setExpiryTimeout(-1);
    const int count = pool.maxThreadCount();
    // Each task holds its thread until all have arrived, so that each gets a thread of its own;
    // the last lets them all go. The caller does not wait. A thread that cannot start keeps the
    // others a moment only.
    const auto gathering = std::make_shared<Gathering>();
    for (int i = 0; i < count; ++i)
        pool.start([gathering, count] {
            // The thread's allocator arena is made now too, while memory is plentiful.
            void* volatile first = std::malloc(64);
            std::free(first);
            if (++gathering->arrived == count)
                gathering->go.release(count);
            gathering->go.tryAcquire(1, startWaitMs);
        });
}

} // namespace

void keepQtPoolThreads()
{
    static const bool kept = (startEveryPoolThread(), true);
    (void)kept;
}
