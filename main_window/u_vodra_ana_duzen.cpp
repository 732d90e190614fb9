// SPDX-License-Identifier: GPL-3.0-or-later
// Edit and Image commands, File > Exit and Help > About: thin calls on the canvas, which takes
// care of undo, repaint and the change event.
#include "u_vodra_ana.h"

#include "platform_clipboard.h"
#include "platform_wait_cursor.h"
#include "u_vodra_iletiler.h"
#include "u_vodra_islem.h"

#include <QAction>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

void TAnaForm::MiCikis(QObject*)
{
    close(); // passes through FormCloseQuery
}

void TAnaForm::MiDuzen(QObject*)
{
    FMiGeriAl->setEnabled(FTuval->GeriAlinabilir());
    FMiYinele->setEnabled(FTuval->Yinelenebilir());
}

void TAnaForm::MiGeriAl(QObject*) { FTuval->GeriAl(); }

void TAnaForm::MiYinele(QObject*) { FTuval->Yinele(); }

void TAnaForm::MiKes(QObject*) { FTuval->Kes(); }

void TAnaForm::MiKopyala(QObject*) { FTuval->Kopyala(); }

// The selection button is pressed, not clicked: the status panel keeps the previous tool's name
// and the canvas, which chose the tool itself, hears nothing more.
void TAnaForm::MiYapistir(QObject*)
{
    FTuval->Yapistir();
    FAracDugme[arSecim]->setChecked(true);
    lineEndsFollowTool();
}

// The question comes first, as for a new picture; the picture is read only once it is answered.
void TAnaForm::MiYeniResimOlarakYapistir(QObject*)
{
    if (!clipboard().HasBitmap() || !DegisiklikleriSor())
        return;
    {
        const WaitCursor wait;
        std::unique_ptr<TBitmap> picture = FTuval->pastedPicture();
        if (!picture)
            return;
        FTuval->ResmiAta(std::move(picture));
    }
    FDosya.clear();
    ZumAyarla(1, 0, 0);
    FKaydirma->horizontalScrollBar()->setValue(0);
    FKaydirma->verticalScrollBar()->setValue(0);
    DurumGuncelle();
}

void TAnaForm::MiSecimiSil(QObject*) { FTuval->SecimiSil(); }

void TAnaForm::MiTumunuSec(QObject*)
{
    FTuval->TumunuSec();
    FAracDugme[arSecim]->setChecked(true);
    lineEndsFollowTool();
}

void TAnaForm::MiSecimeKirp(QObject*) { FTuval->SecimeKirp(); }

void TAnaForm::MiSecimiGizle(QObject*)
{
    const WaitCursor wait(largeDocument());
    FTuval->hideSelection();
}

void TAnaForm::MiDondurSaat(QObject*) { quarterTurn(true); }

void TAnaForm::MiDondurTers(QObject*) { quarterTurn(false); }

void TAnaForm::MiDondur180(QObject*) { transformInPlace(Dondur180); }

void TAnaForm::MiYatayCevir(QObject*) { transformInPlace(YatayCevir); }

void TAnaForm::MiDikeyCevir(QObject*) { transformInPlace(DikeyCevir); }

// Colour commands always cover the whole image; IslemUygula stamps a floating selection first.
void TAnaForm::MiTersRenk(QObject*)
{
    runWholePicture(largeDocument(), [this] { FTuval->IslemUygula(TersRenk); });
}

void TAnaForm::MiGri(QObject*)
{
    runWholePicture(largeDocument(), [this] { FTuval->IslemUygula(GriTonlama); });
}

void TAnaForm::MiYaziTipi(QObject*)
{
    TFont font;
    font.Assign(FTuval->YaziTipi());
    if (dialogs().ChooseFont(font))
        FTuval->YaziTipi().Assign(font);
}

void TAnaForm::MiHakkinda(QObject*)
{
    dialogs().MessageBox(aboutText(), aboutCaption(), MB_OK | MB_ICONINFORMATION);
}

bool TAnaForm::largeDocument() const
{
    return isLargePicture(FTuval->Vodra().Width(), FTuval->Vodra().Height());
}

// Also on a selection: lifting it copies the whole picture for undo.
void TAnaForm::quarterTurn(bool clockwise)
{
    runWholePicture(largeDocument(), [this, clockwise] {
        if (FTuval->SecimVar()) {
            FTuval->SecimeDonustur([clockwise](TBitmap& Bmp) { return Dondur90(Bmp, clockwise); });
            return;
        }
        // Computed from the current image first, with room made from the history if memory
        // runs out; ResmiDegistir takes it and records the undo step.
        FTuval->ResmiDegistir(
            FTuval->withRoomFromHistory([&] { return Dondur90(FTuval->Vodra(), clockwise); }));
    });
}

void TAnaForm::transformInPlace(void (*transform)(TBitmap& Bmp))
{
    runWholePicture(largeDocument(), [this, transform] {
        if (FTuval->SecimVar()) {
            // The floating bitmap stays the same object, so the selection keeps its size.
            FTuval->SecimeDonustur([transform](TBitmap& Bmp) -> std::unique_ptr<TBitmap> {
                transform(Bmp);
                return nullptr;
            });
            return;
        }
        FTuval->IslemUygula(transform);
    });
}
