// TVodraTuval: the selection commands and the clipboard.
#include "u_vodra_tuval.h"

#include "platform_clipboard.h"
#include "platform_wait_cursor.h"
#include "u_vodra_islem.h"

#include <algorithm>
#include <exception>
#include <new>

namespace {

// The clipboard's bitmap in 32 bits, or null when it cannot be read: another program may have
// replaced or withdrawn the data in the meantime. Running out of memory is no such case.
std::unique_ptr<TBitmap> readPasted()
{
    try {
        std::unique_ptr<TBitmap> pasted = clipboard().GetBitmap();
        if (pasted)
            pasted->SetPixelFormat(pf32bit);
        return pasted;
    } catch (const OutOfMemory&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

void TVodraTuval::liftSelection(const TRect& R, bool leaveHole, const TSecimIslem& Islem)
{
    std::unique_ptr<TBitmap> lifted;
    GeriAlKaydet([&] {
        lifted = BolgeKopya(*FVodra, R);
        if (!Islem)
            return;
        if (std::unique_ptr<TBitmap> N = Islem(*lifted))
            lifted = std::move(N);
    });
    if (leaveHole)
        fillWithSecondary(R);
    FSecimBmp = std::move(lifted);
    floatingChanged();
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
        liftSelection(R, true, Islem);
    } else if (std::unique_ptr<TBitmap> N
        = withRoomFromHistory([&] { return Islem(*FSecimBmp); })) {
        FSecimBmp = std::move(N);
    }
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
    std::unique_ptr<TBitmap> pasted = withRoomFromHistory(readPasted);
    if (!pasted)
        return;
    std::unique_ptr<TBitmap> grownImage;
    GeriAlKaydet([&] {
        if (pasted->Width() <= FVodra->Width() && pasted->Height() <= FVodra->Height())
            return;
        grownImage = BosBitmap(std::max(pasted->Width(), FVodra->Width()),
            std::max(pasted->Height(), FVodra->Height()), clWhite);
        grownImage->Canvas().Draw(0, 0, *FVodra);
    });
    if (grownImage) {
        FVodra = std::move(grownImage);
        imageReplaced();
    }
    FSecim = pasted->BoundsRect();
    FSecimBmp = std::move(pasted);
    floatingChanged();
    FArac = arSecim;
    Degisti();
}

std::unique_ptr<TBitmap> TVodraTuval::pastedPicture() { return withRoomFromHistory(readPasted); }

void TVodraTuval::hideSelection()
{
    if (FSecim.IsEmpty())
        return;
    const int side = hidingBlockSide(FSecim.Width(), FSecim.Height());
    if (FSecimBmp) {
        hideBlocks(*FSecimBmp, FSecimBmp->BoundsRect(), side);
        floatingChanged();
    } else {
        GeriAlKaydet([&] { hideBlocks(*FVodra, FSecim, side); });
        pixelsChanged(FSecim);
    }
    Degisti();
}

void TVodraTuval::SecimeKirp()
{
    if (FSecim.IsEmpty())
        return;
    SecimiIsle();
    ResmiDegistir(withRoomFromHistory([this] { return BolgeKopya(*FVodra, FSecim); }));
}
