// TVodraTuval: the drawing canvas. Owns the document image, the zoom, the tool settings, the
// undo/redo history and the selection; draws itself magnified or reduced; trades bitmaps with the
// clipboard.
// Invariant: the widget is exactly image width x zoom by image height x zoom; zoomed out, it is
// ceil(width / divisor) by ceil(height / divisor) (never beyond Qt's widget size limit).
#pragma once

#include "platform_graphics.h"
#include "platform_input.h"
#include "u_vodra_arac.h"
#include "u_vodra_islem.h"
#include "u_vodra_tuval_piramit.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include <QWidget>

enum TSekilKipi : std::uint8_t { skCerceve, skCerceveDolgu, skDolgu };

// A handler called with the sender (the canvas).
using TNotifyEvent = std::function<void(QObject* Sender)>;

// At most this many undo snapshots are kept.
inline constexpr int GERI_AL_SINIRI = 30;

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

    TBitmap& Vodra() const { return *FVodra; }
    // Screen pixels per image pixel, 1..16; 1 while zoomed out.
    int Zum() const { return FZum; }
    // Clamped to 1..16 (and back to no zoom-out); a real change resizes and fires OnImlec.
    void SetZum(int Value);
    // Below 100 %: image pixels per screen pixel along each side, 1 (not zoomed out), 2, 4, 8 or
    // 16. Each screen pixel then shows the rounded mean of the block it covers.
    int zoomOutDivisor() const { return FBolen; }
    // Clamped to 1..16 and rounded down to a power of two; sets Zum to 1. A real change resizes
    // and fires OnImlec.
    void setZoomOutDivisor(int divisor);
    // Screen pixels per image pixel as a real number: Zum, or 1 / divisor when zoomed out.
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
    bool GeriAlinabilir() const { return !FGeriAl.empty(); }
    bool Yinelenebilir() const { return !FYinele.empty(); }
    void Kopyala();
    void Kes();
    void Yapistir();
    void TumunuSec();
    void SecimiKaldir();
    void SecimiSil();
    bool SecimVar() const { return !FSecim.IsEmpty(); }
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
    TRect Secim() const { return FSecim; }
    const TBitmap* SecimBmp() const { return FSecimBmp.get(); }
    const TBitmap* Onizleme() const { return FOnizleme.get(); }
    int undoCount() const { return int(FGeriAl.size()); }
    int redoCount() const { return int(FYinele.size()); }
    // Bytes the undo and redo lists together may hold besides the document (besides the 30-step
    // limit); the oldest undo steps go first, the nearest undo and redo steps always stay.
    // Defaults to a quarter of physical memory.
    void setHistoryBudget(std::size_t bytes);
    std::size_t historyBudget() const { return historyBytesLimit; }
    // Runs edit, which must leave the document as it was when it fails, and returns its result.
    // When memory runs out in it, the history is given up to make room (all of it but the step
    // that undoes a floating selection) and edit runs once more; if that fails too, or there was
    // nothing to give up, OutOfMemory reaches the caller. Commands whose edit allocates outside
    // the canvas (a turned or resized image) run that allocation through this.
    template <typename Edit> decltype(auto) withRoomFromHistory(Edit&& edit);

    // The tool steps, in control pixels (image pixel = floor(control / zoom), or control x divisor
    // when zoomed out; not clamped, so points off the widget during a drag are fine); the Qt mouse
    // handlers call these.
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseMove(TShiftState Shift, int X, int Y);
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    using TBitmapListesi = std::vector<std::unique_ptr<TBitmap>>; // oldest first

    void BoyutGuncelle();
    void imageReplaced(); // FVodra is another bitmap now: reduced copies follow, then the size
    void Degisti();
    // Records a snapshot of the document and makes change as one step: a change that fails is
    // undone from the snapshot and nothing is recorded. Makes room from the history when memory
    // runs out.
    void GeriAlKaydet(const std::function<void()>& change = {});
    void budgetForSnapshot(); // the oldest steps go so the budget holds one more snapshot
    void recordDone(); // at most GERI_AL_SINIRI steps, nothing left to redo
    void giveUpHistory(); // OutOfMemory when there is nothing to give up
    void trimHistory();
    std::size_t historyBytes() const; // both lists
    void fire(const TNotifyEvent& event);
    TRect imageRect() const;
    // Image pixels to the control pixels that show them (zoomed out: every control pixel whose
    // block they touch), in 64 bits and cut to the int range.
    TRect toControl(const TRect& r) const;
    void invalidateImageRect(const TRect& r); // image pixels, mapped through the zoom
    void pixelsChanged(const TRect& r); // the document changed inside r (image pixels)
    void floatingChanged(); // FSecimBmp was replaced or changed in place
    TPoint PikselNoktasi(int X, int Y) const;
    TColor CizimRengi() const;
    TColor DigerRenk() const;
    TRect NoktalardanRect(TPoint A, TPoint B) const;
    void SekilCiz(TCanvas& Hedef, TPoint A, TPoint B, TColor c, TColor d);

    void runToolStep(const std::function<void()>& step); // errors to the default report
    // Tool steps behind MouseDown/MouseMove/MouseUp.
    void beginDrag(TArac tool);
    void endDrag();
    void pressText(TPoint P);
    void pressPicker(TPoint P);
    void pressSelection(TPoint P, TShiftState Shift);
    // R inside the image; records a snapshot. Islem, when given, transforms the lifted pixels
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
    const TBitmap& reducedFloating(); // FSecimBmp reduced at the current divisor

    std::unique_ptr<TBitmap> FVodra;
    std::unique_ptr<TBitmap> FOnizleme;
    int FZum = 1;
    int FBolen = 1; // zoom-out divisor; FZum is 1 whenever it is above 1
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
    TBitmapListesi FGeriAl;
    TBitmapListesi FYinele;
    bool FDegisti = false;
    TFont FYaziTipi;
    TRect FSecim;
    std::unique_ptr<TBitmap> FSecimBmp;
    bool FSecimTasiniyor = false;
    TPoint FTasimaFark;
    TPoint FImlec { -1, -1 };

    TArac dragTool = arKalem; // the tool a drag began with; it finishes the drag
    // The preview equals the document except inside previewDirty (image pixels), unless
    // previewStale says the document changed under it and the whole of it must be refreshed.
    TRect previewDirty;
    bool previewStale = false;
    std::size_t historyBytesLimit = 0;
    ZoomPyramid pyramid; // reduced copies of FVodra; only the level in view is kept
    // FSecimBmp reduced at floatingReducedDivisor; absent until a zoomed-out paint needs it.
    std::unique_ptr<TBitmap> floatingReduced;
    int floatingReducedDivisor = 0;
};

template <typename Edit> decltype(auto) TVodraTuval::withRoomFromHistory(Edit&& edit)
{
    try {
        return edit();
    } catch (const OutOfMemory&) {
    } catch (const std::bad_alloc&) {
    }
    giveUpHistory();
    try {
        return edit();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory();
    }
}
