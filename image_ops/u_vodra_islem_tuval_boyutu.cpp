// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas's size changed without scaling: the picture stays at an anchor, new area is filled.
#include "u_vodra_islem.h"

#include <algorithm>

namespace {

// Where the old side starts on the new one: 0, half the difference or all of it.
int anchoredOffset(int oldSide, int newSide, int place)
{
    return int(std::int64_t(std::clamp(place, 0, 2)) * (std::int64_t(newSide) - oldSide) / 2);
}

} // namespace

std::unique_ptr<TBitmap> canvasResized(
    const TBitmap& Bmp, int Gen, int Yuk, CanvasAnchor anchor, TColor Renk)
{
    std::unique_ptr<TBitmap> result = BosBitmap(Gen, Yuk, Renk);
    result->Canvas().Draw(anchoredOffset(Bmp.Width(), result->Width(), anchor.column),
        anchoredOffset(Bmp.Height(), result->Height(), anchor.row), Bmp);
    return result;
}
