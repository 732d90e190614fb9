// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel primitives: colour words, blank bitmaps, copies, pixel reads and region copies.
#include "u_vodra_islem.h"
#include "u_vodra_islem_ic.h"

#include <algorithm>

std::uint32_t BGRARenk(TColor Renk) { return pixelWord(Renk); }

std::unique_ptr<TBitmap> BosBitmap(int Gen, int Yuk, TColor Renk)
{
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSize(std::max(Gen, 1), std::max(Yuk, 1));
    TCanvas& canvas = bmp->Canvas();
    canvas.Brush.Color = Renk;
    canvas.FillRect(bmp->BoundsRect());
    return bmp;
}

std::unique_ptr<TBitmap> BitmapKopya(const TBitmap& Bmp)
{
    auto copy = std::make_unique<TBitmap>();
    copy->SetPixelFormat(pf32bit);
    copy->SetSize(Bmp.Width(), Bmp.Height());
    copy->Canvas().Draw(0, 0, Bmp);
    return copy;
}

TColor PikselRengi(const TBitmap& Bmp, int X, int Y)
{
    static_assert(RENK_YOK == clNone);
    return Bmp.PixelColor(X, Y);
}

std::unique_ptr<TBitmap> BolgeKopya(const TBitmap& Bmp, const TRect& Bolge)
{
    const TRect r = IntersectRect(Bolge, Bmp.BoundsRect());
    if (r.IsEmpty())
        return BosBitmap(0, 0, clWhite);
    // Every pixel is copied over, so the white fill would be a wasted pass. Drawing the source
    // shifted by the rectangle's corner copies exactly r one to one; the rest is clipped away.
    auto d = vodra_islem::bitmapToOverwrite(r.Width(), r.Height());
    d->Canvas().Draw(-r.Left, -r.Top, Bmp);
    return d;
}
