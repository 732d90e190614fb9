// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own threaded image work finishes when no thread can be started any more, once the pool's
// threads are kept: a smooth scale of a photo-sized image (which Qt splits over its pool) with
// the address space held so that no thread stack fits.
#include "address_space_limit.h"
#include "platform_qt_threads.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Ends the process with a failure unless disarmed in time: a hang in Qt's pool would otherwise
// hold the test until ctest's timeout. Started before memory is short, as it needs a thread.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds patience)
        : thread([this, patience] {
            std::unique_lock lock(mutex);
            if (!disarm.wait_for(lock, patience, [this] { return done; })) {
                std::fputs("Qt's pooled work never finished\n", stderr);
                std::_Exit(1);
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        disarm.notify_all();
        thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable disarm;
    bool done = false;
    std::thread thread;
};

TEST(QtPoolThreads, QtsPooledWorkFinishesWhenNoThreadCanStart)
{
    if (addressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves the address space that the limit counts";
    keepQtPoolThreads();
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(qRgb(200, 30, 60));
    QImage small;
    {
        const Watchdog watchdog(std::chrono::seconds(60));
        const AddressSpaceLimit limit(std::size_t(2) << 20); // less than one thread's stack
        if (!limit.holds)
            GTEST_SKIP() << "cannot limit the address space here";
        small = photo.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    ASSERT_EQ(small.size(), QSize(400, 300));
    EXPECT_EQ(small.pixel(0, 0), qRgb(200, 30, 60));
    EXPECT_EQ(small.pixel(399, 299), qRgb(200, 30, 60));
}

} // namespace
