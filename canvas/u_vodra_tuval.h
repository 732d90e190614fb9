// SPDX-License-Identifier: GPL-3.0-or-later
// TVodraTuval: the drawing canvas. Owns the document (the image, the selection and the
// undo/redo history, u_vodra_belge.h), the zoom and the tool settings; turns mouse gestures into
// changes of the document, draws itself magnified or reduced and trades bitmaps with the
// clipboard.
// Invariant: the widget is exactly image width x zoom by image height x zoom; in the reduced view
// it is ceil(width / divisor) by ceil(height / divisor) (never beyond Qt's widget size limit).
#pragma once

#include "platform_graphics.h"
#include "platform_input.h"
#include "u_vodra_arac.h"
#include "u_vodra_belge.h"
#include "u_vodra_islem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <QWidget>

enum TSekilKipi : std::uint8_t { skCerceve, skCerceveDolgu, skDolgu };

// A handler called with the sender (the canvas).
using TNotifyEvent = std::function<void(QObject* Sender)>;

class TVodraTuval : public QWidget {
    Q_OBJECT

public:
    // An in-place operation on a bitmap.
    using TIslem = std::function<void(TBitmap& Bmp)>;
    // A selection transform: changes the bitmap in place and returns null, or returns a new
    // bitmap (which the canvas adopts; the one passed in must not be destroyed by it).
    using TSecimIslem = std::function<std::unique_ptr<TBitmap>(TBitmap& Bmp)>;

    explicit TVodraTuval(QWidget* AOwner = nullptr);
    ~TVodraTuval() override;

    TBitmap& Vodra() const { return document.image(); }
    // Screen pixels per image pixel, 1..16; 1 in the reduced view.
    int Zum() const { return FZum; }
    // Clamped to 1..16 (and out of the reduced view); a real change resizes and fires OnImlec.
    void SetZum(int Value);
    // The reduced view, below 100 %: image pixels per screen pixel along each side, 1 (not
    // reduced) to 256. Each screen pixel then shows the rounded mean of the block it covers.
    int reducedDivisor() const { return FBolen; }
    // Clamped to 1..256; sets Zum to 1. A real change resizes and fires OnImlec.
    void setReducedDivisor(int divisor);
    // Screen pixels per image pixel as a real number: Zum, or 1 / divisor when reduced.
    double zoomScale() const { return FBolen > 1 ? 1.0 / FBolen : double(FZum); }
    TArac Arac() const { return FArac; }
    void SetArac(TArac Value) { FArac = Value; } // no side effect: callers call AracDegisti
    TColor Renk1() const { return FRenk1; }
    void SetRenk1(TColor Value) { FRenk1 = Value; }
    TColor Renk2() const { return FRenk2; }
    void SetRenk2(TColor Value) { FRenk2 = Value; }
    int Kalinlik() const { return FKalinlik; }
    void SetKalinlik(int Value) { FKalinlik = Value; }
    TSekilKipi SekilKipi() const { return FSekilKipi; }
    void SetSekilKipi(TSekilKipi Value) { FSekilKipi = Value; }
    // How the line tool ends its lines; plain at first.
    LineEnds lineEnds() const { return lineEndChoice; }
    void setLineEnds(LineEnds Value) { lineEndChoice = Value; }
    TFont& YaziTipi() { return FYaziTipi; }
    bool DegistiMi() const { return FDegisti; }
    void SetDegistiMi(bool Value) { FDegisti = Value; }
    TPoint Imlec() const { return FImlec; }

    TNotifyEvent OnDegisim; // after every change of the document
    TNotifyEvent OnImlec; // after every mouse move and zoom change
    TNotifyEvent OnRenkAlindi; // after the colour picker stored a colour

    void YeniBos(int Gen, int Yuk);
    void ResmiAta(std::unique_ptr<TBitmap> Bmp);
    void IslemUygula(const TIslem& Islem);
    void ResmiDegistir(std::unique_ptr<TBitmap> Yeni);
    void GeriAl();
    void Yinele();
    bool GeriAlinabilir() const { return document.history().canUndo(); }
    bool Yinelenebilir() const { return document.history().canRedo(); }
    void Kopyala();
    void Kes();
    void Yapistir();
    void TumunuSec();
    void SecimiKaldir();
    void SecimiSil();
    bool SecimVar() const { return !document.selection().IsEmpty(); }
    void SecimeKirp();
    void SecimiIsle();
    void SecimeDonustur(const TSecimIslem& Islem);
    void AracDegisti();

    // Marking up a picture.
    // The selection's pixels hidden in blocks of hidingBlockSide(its width, its height) from its
    // corner: a floating selection in place, staying floating and undone with its lift or paste;
    // a marked one as one undo step. Nothing without a selection.
    void hideSelection();
    // The clipboard's picture in 32 bits, or null when there is none or it cannot be read; room
    // is made from the history when memory runs out. The document is left alone.
    std::unique_ptr<TBitmap> pastedPicture();
    // The canvas made Gen x Yuk without scaling (canvasResized with the secondary colour), as one
    // undo step; a floating selection is stamped first.
    void setCanvasSize(int Gen, int Yuk, CanvasAnchor anchor);

    // Read-only views for the window and for tests.
    TRect Secim() const { return document.selection(); }
    const TBitmap* SecimBmp() const { return document.floating(); }
    const TBitmap* Onizleme() const { return FOnizleme.get(); }
    int undoCount() const { return document.history().undoCount(); }
    int redoCount() const { return document.history().redoCount(); }
    // Bytes the undo and redo lists together may hold besides the document (besides the 30-step
    // limit); the oldest undo steps go first, the nearest undo and redo steps always stay.
    // Defaults to a quarter of physical memory.
    void setHistoryBudget(std::size_t bytes) { document.setHistoryBudget(bytes); }
    std::size_t historyBudget() const { return document.history().budget(); }
    // Runs edit, which must leave the document as it was when it fails, and returns its result.
    // When memory runs out in it, the history is given up to make room (all of it but the step
    // that undoes a floating selection) and edit runs once more; if that fails too, or there was
    // nothing to give up, OutOfMemory reaches the caller. Commands whose edit allocates outside
    // the canvas (a turned or resized image) run that allocation through this.
    template <typename Edit> decltype(auto) withRoomFromHistory(Edit&& edit)
    {
        return document.withRoomFromHistory(std::forward<Edit>(edit));
    }

    // The tool steps, in control pixels (image pixel = floor(control / zoom), or control x divisor
    // in the reduced view; not clamped, so points off the widget during a drag are fine); the Qt
    // mouse handlers call these.
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseMove(TShiftState Shift, int X, int Y);
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void BoyutGuncelle();
    void Degisti();
    // Records one undo step and makes change within it: the step keeps the old pixels of what
    // the change (and whatever writes to the document until the next step) overwrites. A change
    // that fails is taken back and nothing is recorded. Makes room from the history when memory
    // runs out.
    void GeriAlKaydet(const std::function<void()>& change = {});
    // The document's one report: its pixels changed inside r, or it is another picture now.
    void documentChanged(const TRect& r);
    void fire(const TNotifyEvent& event);
    TRect imageRect() const;
    // Image pixels to the control pixels that show them (reduced: every control pixel whose
    // block they touch), in 64 bits and cut to the int range.
    TRect toControl(const TRect& r) const;
    void invalidateImageRect(const TRect& r); // image pixels, mapped through the zoom
    TPoint PikselNoktasi(int X, int Y) const;
    TColor CizimRengi() const;
    TColor DigerRenk() const;
    TRect NoktalardanRect(TPoint A, TPoint B) const;
    void SekilCiz(TCanvas& Hedef, TPoint A, TPoint B, TColor c, TColor d);

    void runToolStep(const std::function<void()>& step); // errors to the default report
    // Tool steps behind MouseDown/MouseMove/MouseUp.
    void beginDrag(TArac tool);
    void endDrag();
    // The drag's writes: a write that fails takes back the drag's step and ends the drag.
    void writeInDrag(const TRect& r, const std::function<void(TBitmap&)>& draw);
    void pressText(TPoint P);
    void pressPicker(TPoint P);
    void pressSelection(TPoint P, TShiftState Shift);
    // R inside the image; records a step. Islem, when given, transforms the lifted pixels
    // within the same step.
    void liftSelection(const TRect& R, bool leaveHole, const TSecimIslem& Islem = {});
    void fillWithSecondary(const TRect& R); // the hole a lifted or deleted selection leaves
    void freehandStep(TPoint P);
    void shapeStep(TPoint P, TShiftState Shift);
    void rubberBandStep(TPoint P);
    TPoint constrainShape(TPoint Q) const; // Shift: square boxes, lines at 0, 45 or 90 degrees
    TRect shapeBounds(TPoint A, TPoint B) const; // every pixel a shape between A and B may touch
    void markPreviewStale();
    bool previewFitsDocument() const; // false while a command has resized the document mid-drag

    // Painting (u_vodra_tuval_ciz.cpp); C is the clip in control pixels.
    void paintMagnified(TCanvas& kanvas, const TRect& C);
    void paintReduced(TCanvas& kanvas, const TRect& C);
    void paintMarquee(TCanvas& kanvas);
    TRect floatingControlRect() const; // where the reduced floating bitmap is shown

    Document document; // FVodra, FSecim, FSecimBmp, FGeriAl and FYinele live here
    std::unique_ptr<TBitmap> FOnizleme;
    int FZum = 1;
    int FBolen = 1; // divisor of the reduced view; FZum is 1 whenever it is above 1
    TArac FArac = arKalem;
    TColor FRenk1 = clBlack;
    TColor FRenk2 = clWhite;
    int FKalinlik = 2;
    TSekilKipi FSekilKipi = skCerceve;
    LineEnds lineEndChoice = LineEnds::plain;
    bool FBasili = false;
    bool FSagDugme = false;
    TPoint FBas;
    TPoint FSon;
    bool FDegisti = false;
    TFont FYaziTipi;
    bool FSecimTasiniyor = false;
    TPoint FTasimaFark;
    TPoint FImlec { -1, -1 };

    TArac dragTool = arKalem; // the tool a drag began with; it finishes the drag
    std::uint64_t dragStep = 0; // the undo step the drag writes into (UndoHistory::newestStep)
    bool modifiedAtPress = false; // FDegisti when the drag began
    // The preview equals the document except inside previewDirty (image pixels), unless
    // previewStale says the document changed under it and the whole of it must be refreshed.
    TRect previewDirty;
    bool previewStale = false;
};
