// SPDX-License-Identifier: GPL-3.0-or-later
// The wait cursor guard: shown for its scope, nested, restored when an error unwinds through it,
// and nothing at all when asked not to show.
#include "platform_wait_cursor.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <stdexcept>

namespace {

TEST(WaitCursor, ShowsForItsScopeAndNests)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        const WaitCursor outer;
        EXPECT_TRUE(waitCursorShown());
        {
            const WaitCursor inner;
            EXPECT_TRUE(waitCursorShown());
        }
        EXPECT_TRUE(waitCursorShown()) << "the outer guard still holds it";
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WaitCursor, AnErrorUnwindingThroughTheScopeRestoresTheCursor)
{
    EXPECT_THROW(
        {
            const WaitCursor wait;
            throw std::runtime_error("failed");
        },
        std::runtime_error);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WaitCursor, AGuardThatNeedNotShowLeavesTheCursorAlone)
{
    const WaitCursor wait(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

struct Size {
    int w, h;
    bool large;
};

TEST(WaitCursor, LargePicturesStartAtFourMillionPixels)
{
    const Size sizes[] = { { 2000, 2000, true }, { 1999, 2000, false }, { 4000000, 1, true },
        { 65535, 65535, true }, { 1, 1, false }, { 16000, 16000, true } };
    for (const Size& s : sizes)
        EXPECT_EQ(isLargePicture(s.w, s.h), s.large) << s.w << " x " << s.h;
}

} // namespace
