// SPDX-License-Identifier: GPL-3.0-or-later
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
        lifted = BolgeKopya(Vodra(), R);
        if (Islem)
            if (std::unique_ptr<TBitmap> N = Islem(*lifted))
                lifted = std::move(N);
        if (leaveHole)
            fillWithSecondary(R);
    });
    document.setFloating(std::move(lifted));
    document.setSelection(R);
}

void TVodraTuval::fillWithSecondary(const TRect& R)
{
    document.write(R, [&](TBitmap& target) {
        TCanvas& c = target.Canvas();
        c.Brush.Color = FRenk2;
        c.Brush.Style = bsSolid;
        c.FillRect(R);
    });
}

void TVodraTuval::TumunuSec()
{
    SecimiIsle();
    FArac = arSecim;
    document.setSelection(imageRect());
    update();
}

void TVodraTuval::SecimeDonustur(const TSecimIslem& Islem)
{
    const TRect secim = document.selection();
    if (secim.IsEmpty())
        return;
    if (!document.floating()) {
        const TRect R = IntersectRect(secim, imageRect());
        if (R.IsEmpty())
            return;
        liftSelection(R, true, Islem);
    } else if (std::unique_ptr<TBitmap> N
        = withRoomFromHistory([&] { return Islem(*document.floating()); })) {
        document.setFloating(std::move(N));
    }
    document.floatingChanged();
    const TRect corner = document.selection();
    const TBitmap& floating = *document.floating();
    document.setSelection(TRect {
        corner.Left, corner.Top, corner.Left + floating.Width(), corner.Top + floating.Height() });
    Degisti();
}

void TVodraTuval::Kopyala()
{
    if (!SecimVar())
        return;
    // The copy and what the clipboard makes of it try once more if the history makes room.
    withRoomFromHistory([&] {
        const TBitmap* floating = document.floating();
        const std::unique_ptr<TBitmap> T
            = floating ? BitmapKopya(*floating) : BolgeKopya(Vodra(), document.selection());
        clipboard().SetBitmap(*T);
    });
}

void TVodraTuval::SecimiSil()
{
    if (!SecimVar())
        return;
    if (document.floating()) {
        document.setFloating(nullptr);
    } else {
        GeriAlKaydet([&] { fillWithSecondary(document.selection()); });
    }
    document.setSelection(TRect {});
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
    // The picture grows to the right and downward when the pasted one is larger: the old picture
    // is then the step. Otherwise the step keeps what stamping the paste will cover.
    if (pasted->Width() > Vodra().Width() || pasted->Height() > Vodra().Height())
        document.recordReplacement(withRoomFromHistory([&] {
            std::unique_ptr<TBitmap> grown = BosBitmap(std::max(pasted->Width(), Vodra().Width()),
                std::max(pasted->Height(), Vodra().Height()), clWhite);
            grown->Canvas().Draw(0, 0, Vodra());
            return grown;
        }));
    else
        GeriAlKaydet();
    document.setSelection(pasted->BoundsRect());
    document.setFloating(std::move(pasted));
    FArac = arSecim;
    Degisti();
}

std::unique_ptr<TBitmap> TVodraTuval::pastedPicture() { return withRoomFromHistory(readPasted); }

void TVodraTuval::hideSelection()
{
    const TRect secim = document.selection();
    if (secim.IsEmpty())
        return;
    const int side = hidingBlockSide(secim.Width(), secim.Height());
    if (TBitmap* floating = document.floating()) {
        hideBlocks(*floating, floating->BoundsRect(), side);
        document.floatingChanged();
    } else {
        GeriAlKaydet([&] {
            document.write(secim, [&](TBitmap& target) { hideBlocks(target, secim, side); });
        });
    }
    Degisti();
}

void TVodraTuval::SecimeKirp()
{
    if (!SecimVar())
        return;
    SecimiIsle();
    ResmiDegistir(
        withRoomFromHistory([this] { return BolgeKopya(Vodra(), document.selection()); }));
}
