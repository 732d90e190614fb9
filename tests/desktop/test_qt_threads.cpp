// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own threaded image work finishes when no thread can be started any more, once the pool's
// threads are kept: a smooth scale of a photo-sized image (which Qt splits over its pool) with
// the address space held so that no thread stack fits. It runs in a child, so that a hang in
// Qt's pool fails the test instead of holding it.
#include "address_space_limit.h"
#include "child_process.h"
#include "platform_qt_threads.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// How the child ends.
enum Outcome { scaled = 0, wrongSize = 1, wrongColour = 2, noLimit = 3 };

TEST(QtPoolThreads, QtsPooledWorkFinishesWhenNoThreadCanStart)
{
    if (addressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves the address space that the limit counts";
    const QRgb colour = qRgb(200, 30, 60);
    const int outcome = runChild(
        [colour] {
            keepQtPoolThreads();
            QImage photo(4000, 3000, QImage::Format_RGB32);
            photo.fill(colour);
            QImage small;
            {
                const AddressSpaceLimit limit(std::size_t(2) << 20); // less than a thread's stack
                if (!limit.holds)
                    return int(noLimit);
                small = photo.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            if (small.size() != QSize(400, 300))
                return int(wrongSize);
            return small.pixel(0, 0) == colour && small.pixel(399, 299) == colour
                ? int(scaled)
                : int(wrongColour);
        },
        std::chrono::seconds(60));
    if (outcome == noLimit)
        GTEST_SKIP() << "cannot limit the address space here";
    EXPECT_NE(outcome, -1) << "Qt's pooled work never finished";
    EXPECT_NE(outcome, int(wrongSize)) << "the scaled image has the wrong size";
    EXPECT_NE(outcome, int(wrongColour)) << "the scaled image has the wrong colours";
    EXPECT_EQ(outcome, int(scaled));
}

} // namespace
