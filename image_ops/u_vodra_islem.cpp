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
    canvas.FillRect(TRect { 0, 0, bmp->Width(), bmp->Height() });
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
    if (X < 0 || Y < 0 || X >= Bmp.Width() || Y >= Bmp.Height())
        return RENK_YOK;
    // Read by the actual layout so a 24-bit bitmap cannot make us read past its row.
    const int bytesPerPixel = Bmp.PixelFormat() == pf32bit ? 4 : 3;
    const std::uint8_t* p = Bmp.ScanLine(Y) + std::ptrdiff_t(X) * bytesPerPixel;
    return RGBColor(p[2], p[1], p[0]);
}

std::unique_ptr<TBitmap> BolgeKopya(const TBitmap& Bmp, const TRect& Bolge)
{
    const TRect r = IntersectRect(Bolge, TRect { 0, 0, Bmp.Width(), Bmp.Height() });
    if (r.IsEmpty())
        return BosBitmap(0, 0, clWhite);
    // Every pixel is copied over, so the white fill would be a wasted pass. Drawing the source
    // shifted by the rectangle's corner copies exactly r one to one; the rest is clipped away.
    auto d = vodra_islem::bitmapToOverwrite(r.Width(), r.Height());
    d->Canvas().Draw(-r.Left, -r.Top, Bmp);
    return d;
}
