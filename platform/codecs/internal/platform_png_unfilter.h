// SPDX-License-Identifier: GPL-3.0-or-later
// Undoing the filter PNG applies to each row of image data before deflating it: None, Sub, Up,
// Average or Paeth, each byte predicted from the byte one pixel to the left, the byte above and
// the byte above-left.
//
// Restored rows are kept as the complements of their bytes (255 - v). Average's step on
// complements is a byte average, rounding up as the processor's does, and a subtraction; Paeth
// chooses the same neighbour among complements, Sub and Up subtract instead of adding.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes a row buffer has before its first byte and after its last: before, 0xFF (the
// complement of the zeros left of a row), never written; after, room for whole registers.
inline constexpr std::size_t unfilterSlack = 16;

// Row `filtered` (rowBytes bytes after its filter byte, read only within them) restored into
// out, against `prior`, the row above as restored (all 0xFF above the first row); both are row
// buffers with unfilterSlack bytes on either side, and out overlaps neither input. bpp is the
// distance to the byte of the same channel one pixel to the left: bytes per pixel, 1 for depths
// below 8; 1, 2 or 3. False, with out unspecified, when the filter byte names no filter.
bool unfilterRow(std::uint8_t filter, const std::uint8_t* filtered, const std::uint8_t* prior,
    std::uint8_t* out, std::size_t rowBytes, int bpp);

// unfilterRow one byte at a time, as it runs on processors without AVX2.
bool unfilterRowPlainly(std::uint8_t filter, const std::uint8_t* filtered,
    const std::uint8_t* prior, std::uint8_t* out, std::size_t rowBytes, int bpp);

// Two rows one after the other, each given from its filter byte on: the first against prior
// into firstOut, the second against that into secondOut, as unfilterRow would; where both are
// filtered along the row (Sub, Average, Paeth), side by side in one pass. False when either
// filter byte names no filter.
bool unfilterTwoRows(const std::uint8_t* first, const std::uint8_t* second,
    const std::uint8_t* prior, std::uint8_t* firstOut, std::uint8_t* secondOut,
    std::size_t rowBytes, int bpp);
