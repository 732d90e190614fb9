// TVodraTuval: the selection commands and the clipboard.
#include "u_vodra_tuval.h"

#include "platform_clipboard.h"
#include "platform_wait_cursor.h"
#include "u_vodra_islem.h"

#include <algorithm>
#include <exception>

void TVodraTuval::liftSelection(const TRect& R, bool leaveHole)
{
    GeriAlKaydet();
    FSecimBmp = BolgeKopya(*FVodra, R);
    floatingChanged();
    if (leaveHole)
        fillWithSecondary(R);
    FSecim = R;
}

void TVodraTuval::fillWithSecondary(const TRect& R)
{
    TCanvas& c = FVodra->Canvas();
    c.Brush.Color = FRenk2;
    c.Brush.Style = bsSolid;
    c.FillRect(R);
    pyramid.changed(R);
}

void TVodraTuval::TumunuSec()
{
    SecimiIsle();
    FArac = arSecim;
    FSecim = imageRect();
    update();
}

void TVodraTuval::SecimeDonustur(const TSecimIslem& Islem)
{
    if (FSecim.IsEmpty())
        return;
    if (!FSecimBmp) {
        const TRect R = IntersectRect(FSecim, imageRect());
        if (R.IsEmpty())
            return;
        liftSelection(R, true);
    }
    if (std::unique_ptr<TBitmap> N = Islem(*FSecimBmp))
        FSecimBmp = std::move(N);
    floatingChanged();
    FSecim.Right = FSecim.Left + FSecimBmp->Width();
    FSecim.Bottom = FSecim.Top + FSecimBmp->Height();
    Degisti();
}

void TVodraTuval::Kopyala()
{
    if (FSecim.IsEmpty())
        return;
    const std::unique_ptr<TBitmap> T
        = FSecimBmp ? BitmapKopya(*FSecimBmp) : BolgeKopya(*FVodra, FSecim);
    clipboard().SetBitmap(*T);
}

void TVodraTuval::SecimiSil()
{
    if (FSecim.IsEmpty())
        return;
    if (FSecimBmp) {
        FSecimBmp.reset();
        floatingChanged();
    } else {
        GeriAlKaydet();
        fillWithSecondary(FSecim);
    }
    FSecim = TRect {};
    Degisti();
}

void TVodraTuval::Kes()
{
    Kopyala();
    SecimiSil();
}

// The wait cursor shows throughout: the clipboard's picture is known only once it is decoded.
void TVodraTuval::Yapistir()
{
    if (!clipboard().HasBitmap())
        return;
    const WaitCursor wait;
    SecimiIsle();
    std::unique_ptr<TBitmap> pasted;
    try {
        pasted = clipboard().GetBitmap();
        if (!pasted)
            return;
        pasted->SetPixelFormat(pf32bit);
    } catch (const std::exception&) {
        // Another program may have replaced or withdrawn the data in the meantime.
        return;
    }
    GeriAlKaydet();
    if (pasted->Width() > FVodra->Width() || pasted->Height() > FVodra->Height()) {
        std::unique_ptr<TBitmap> grownImage = BosBitmap(std::max(pasted->Width(), FVodra->Width()),
            std::max(pasted->Height(), FVodra->Height()), clWhite);
        grownImage->Canvas().Draw(0, 0, *FVodra);
        FVodra = std::move(grownImage);
        imageReplaced();
    }
    FSecim = pasted->BoundsRect();
    FSecimBmp = std::move(pasted);
    floatingChanged();
    FArac = arSecim;
    Degisti();
}

void TVodraTuval::SecimeKirp()
{
    if (FSecim.IsEmpty())
        return;
    SecimiIsle();
    ResmiDegistir(BolgeKopya(*FVodra, FSecim));
}
