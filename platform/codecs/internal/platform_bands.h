// SPDX-License-Identifier: GPL-3.0-or-later
// A pass over a whole new picture, such as copying a decoded image into its bitmap, in bands of
// rows on a few threads: one thread alone reaches neither the memory's speed nor the speed at
// which the system hands over a fresh bitmap's pages as they are first written (on a virtual
// machine whose host took freed memory back, a photo's pages can take hundreds of milliseconds).
#pragma once

#include <functional>

// Runs work(first, last) on bands of rows that together cover 0..rows-1, on up to eight threads
// (one for a small picture), the first band on the calling thread; returns when every band is
// done, throwing again what one threw.
void inBands(int rows, const std::function<void(int first, int last)>& work);
