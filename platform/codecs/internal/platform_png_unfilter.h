// Undoing the filter PNG applies to each row of image data before deflating it: None, Sub, Up,
// Average or Paeth, each byte predicted from the byte one pixel to the left, the byte above and
// the byte above-left.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes a row buffer holds before its first byte, all zero (the pixels left of the row), and
// past its last, for stores of whole registers.
inline constexpr std::size_t unfilterSlack = 16;

// Row `filtered` (rowBytes bytes, after its filter byte, read only within them) restored into
// out, against `prior`, the row above as restored (all zeros above the first row). bpp is the
// distance to the byte of the same channel one pixel to the left: bytes per pixel, 1 for depths
// below 8. prior and out are row buffers with unfilterSlack bytes on either side, out's bytes
// before it left as they are; out overlaps neither input. False, with out unspecified, when
// the filter byte names no filter.
bool unfilterRow(std::uint8_t filter, const std::uint8_t* filtered, const std::uint8_t* prior,
    std::uint8_t* out, std::size_t rowBytes, int bpp);
