// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_qt_threads.h"

#include <cstdlib>
#include <memory>

#include <QSemaphore>
#include <QThreadPool>

namespace {

void startEveryPoolThread()
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setExpiryTimeout(-1);
    const int count = pool.maxThreadCount();
    // Every task waits until all are given, so that the pool finds no idle thread and starts a
    // new one for each; once given they all go at once, whether their threads ran yet or not.
    // Shared, since a task may run after this returns.
    const auto go = std::make_shared<QSemaphore>();
    for (int i = 0; i < count; ++i)
        pool.start([go] {
            // The thread's allocator arena is made now too, while memory is plentiful.
            void* volatile first = std::malloc(64);
            std::free(first);
            go->acquire();
        });
    go->release(count);
}

} // namespace

void keepQtPoolThreads()
{
    static const bool kept = (startEveryPoolThread(), true);
    (void)kept;
}
