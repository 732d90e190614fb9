// SPDX-License-Identifier: GPL-3.0-or-later
// Integer division rounding down and up (toward minus and plus infinity), for mapping image
// pixels onto the blocks and tiles of a zoomed-out view; b is positive.
#pragma once

#include <cstdint>

inline std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

inline std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }
