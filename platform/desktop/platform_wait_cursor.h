// SPDX-License-Identifier: GPL-3.0-or-later
// The wait cursor over every window of the program while a long operation runs.
#pragma once

#include <cstdint>

// Shows the wait cursor from construction until destruction, also when an error unwinds
// through the scope; guards nest. A guard made with `show` false does nothing.
class WaitCursor {
public:
    explicit WaitCursor(bool show = true);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown;
};

// Pictures of at least this many pixels (2000 x 2000) count as large. Below it a fill, a turn, a
// colour change or a resize takes a few tens of milliseconds at most; above it a user may wait.
inline constexpr std::int64_t LARGE_PICTURE_PIXELS = 4'000'000;

inline bool isLargePicture(int width, int height)
{
    return std::int64_t(width) * height >= LARGE_PICTURE_PIXELS;
}

// The wait cursor is showing now (innermost override cursor).
bool waitCursorShown();
