// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmap assertions for tests: name the first differing pixels and leave PNGs to look at.
#pragma once

#include <gtest/gtest.h>

#include "platform_graphics.h"

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

// Rectangles in failure messages as (left, top, right, bottom).
inline void PrintTo(const TRect& r, std::ostream* os)
{
    *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

// Compares blue, green and red of every pixel; alpha is ignored. On failure writes
// <name>-actual.png and <name>-expected.png under the build tree's tests/failures.
::testing::AssertionResult CompareBitmaps(const TBitmap& actual, const TBitmap& expected,
    int tolerance = 0, const std::string& name = "bitmap");

// Same size and every 32-bit pixel word equal, alpha included; names the first pixel that
// differs. For pf32bit bitmaps.
::testing::AssertionResult SameWords(const TBitmap& actual, const TBitmap& expected);

// The pixel at (x, y) as $00RRGGBB (as one reads colours in hex), alpha dropped.
std::uint32_t RgbAt(const TBitmap& bitmap, int x, int y);

// A 32-bit bitmap whose rows are given as $RRGGBB words, top row first.
std::unique_ptr<TBitmap> BitmapFromRows(
    std::initializer_list<std::initializer_list<std::uint32_t>> rows);

// The whole 32-bit pixel word at (x, y) of a pf32bit bitmap, alpha included ($AARRGGBB).
std::uint32_t WordAt(const TBitmap& bitmap, int x, int y);
void SetWordAt(TBitmap& bitmap, int x, int y, std::uint32_t word);

// What the reduced view shows for the side x side block (bx, by) of a 32-bit bitmap, found the
// plain way: each channel's sum over the pixels that exist, divided in double precision and
// rounded half to even (sums below 65 536 over counts up to 256 are never near a half without
// being one); $FFRRGGBB.
std::uint32_t ReferenceReducedPixel(const TBitmap& bitmap, int side, int bx, int by);

// A 32-bit bitmap of random pixel words, alpha included, so any misplaced byte shows; the same
// for the same seed.
std::unique_ptr<TBitmap> RandomWords(int w, int h, unsigned seed);

// A bitmap of the given format filled with one colour through the canvas.
std::unique_ptr<TBitmap> FilledBitmap(int w, int h, TColor colour, TPixelFormat format = pf32bit);

// Writes a bitmap as PNG through Qt (independent of the project's own encoders).
void SaveForInspection(const TBitmap& bitmap, const std::string& path);
