// SPDX-License-Identifier: GPL-3.0-or-later
// Internal helpers of the image operations; not part of the library's interface.
#pragma once

#include "platform_graphics.h"

#include <cstdint>
#include <memory>

namespace vodra_islem {

// Row y of a 32-bit bitmap as pixel words ($AARRGGBB). Rows are 4-byte aligned.
inline std::uint32_t* pixelRow(TBitmap& bmp, int y)
{
    return reinterpret_cast<std::uint32_t*>(bmp.ScanLine(y));
}

inline const std::uint32_t* pixelRow(const TBitmap& bmp, int y)
{
    return reinterpret_cast<const std::uint32_t*>(bmp.ScanLine(y));
}

// A 32-bit bitmap whose every pixel the caller overwrites: skips the white fill pass, which
// would cost a whole extra sweep over a 1 GB destination, and may take the memory of a bitmap
// freed a moment ago instead of fresh pages the system must clear.
inline std::unique_ptr<TBitmap> bitmapToOverwrite(int w, int h)
{
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSizeForOverwrite(w, h);
    return bmp;
}

} // namespace vodra_islem

namespace vodra_islem {

// The bilinear resize has two sets of inner loops: plain code for any processor and AVX2 doubles
// (picked at run time). Both give the same bits; tests compare them.
enum class ResizePath { baseline, avx2 };
bool avx2Available();
std::unique_ptr<TBitmap> resizeWith(ResizePath path, TBitmap& bmp, int newWidth, int newHeight);

} // namespace vodra_islem
