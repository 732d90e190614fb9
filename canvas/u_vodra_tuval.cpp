// SPDX-License-Identifier: GPL-3.0-or-later
// TVodraTuval: construction, the document, the undo/redo history, zoom and notify events.
#include "u_vodra_tuval.h"

#include "platform_application.h"
#include "platform_wait_cursor.h"
#include "u_vodra_bolme.h"
#include "u_vodra_islem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QMouseEvent>

namespace {

// An undo or a redo that exchanges as many bytes as a large picture holds may keep a user
// waiting.
bool takesLong(std::size_t bytes) { return bytes >= std::size_t(LARGE_PICTURE_PIXELS) * 4; }

int clampToInt(std::int64_t v)
{
    return int(std::clamp<std::int64_t>(
        v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

TVodraTuval::TVodraTuval(QWidget* AOwner)
    : QWidget(AOwner)
{
    document.onChanged = [this](const TRect& r) { documentChanged(r); };
    // Every pixel comes from paintEvent, and growing the widget only needs the new part painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    FYaziTipi.Name = QStringLiteral("Tahoma");
    FYaziTipi.Size = 16;
    YeniBos(800, 600);
    FDegisti = false;
}

TVodraTuval::~TVodraTuval() = default;

void TVodraTuval::fire(const TNotifyEvent& event)
{
    if (event)
        event(this);
}

TRect TVodraTuval::imageRect() const { return document.bounds(); }

TRect TVodraTuval::toControl(const TRect& r) const
{
    if (FBolen > 1)
        return TRect { clampToInt(floorDiv(r.Left, FBolen)), clampToInt(floorDiv(r.Top, FBolen)),
            clampToInt(ceilDiv(r.Right, FBolen)), clampToInt(ceilDiv(r.Bottom, FBolen)) };
    const std::int64_t z = FZum;
    return TRect { clampToInt(r.Left * z), clampToInt(r.Top * z), clampToInt(r.Right * z),
        clampToInt(r.Bottom * z) };
}

void TVodraTuval::invalidateImageRect(const TRect& r)
{
    if (r.IsEmpty())
        return;
    const TRect c = IntersectRect(toControl(r), TRect { 0, 0, width(), height() });
    if (!c.IsEmpty())
        update(QRect(c.Left, c.Top, c.Width(), c.Height()));
}

void TVodraTuval::BoyutGuncelle()
{
    // Qt cannot make a widget larger than this; only a picture far beyond the size limits at a
    // high zoom would reach it.
    const TRect size = toControl(imageRect());
    resize(std::min(size.Right, QWIDGETSIZE_MAX), std::min(size.Bottom, QWIDGETSIZE_MAX));
    markPreviewStale();
    update();
}

// A picture of another size resizes the widget; anything else repaints where it changed.
void TVodraTuval::documentChanged(const TRect& r)
{
    const TRect size = toControl(imageRect());
    if (std::min(size.Right, QWIDGETSIZE_MAX) != width()
        || std::min(size.Bottom, QWIDGETSIZE_MAX) != height()) {
        BoyutGuncelle();
        return;
    }
    markPreviewStale();
    invalidateImageRect(r);
}

void TVodraTuval::SetZum(int Value)
{
    const int z = std::clamp(Value, 1, 16);
    if (z == FZum && FBolen == 1)
        return;
    FZum = z;
    FBolen = 1;
    document.keepReducedOnly(1);
    BoyutGuncelle();
    fire(OnImlec);
}

void TVodraTuval::setReducedDivisor(int divisor)
{
    const int d = std::clamp(divisor, 1, ReducedCopies::largestDivisor);
    if (d == FBolen && FZum == 1)
        return;
    FZum = 1;
    FBolen = d;
    document.keepReducedOnly(d);
    BoyutGuncelle();
    fire(OnImlec);
}

void TVodraTuval::Degisti()
{
    FDegisti = true;
    markPreviewStale();
    update();
    fire(OnDegisim);
}

// ---- history ----------------------------------------------------------------------------------

void TVodraTuval::GeriAlKaydet(const std::function<void()>& change) { document.record(change); }

void TVodraTuval::GeriAl()
{
    SecimiIsle();
    const WaitCursor wait(takesLong(document.history().undoBytes()));
    if (!document.undo())
        return;
    document.setSelection(TRect {});
    Degisti();
}

void TVodraTuval::Yinele()
{
    const WaitCursor wait(takesLong(document.history().redoBytes()));
    if (!document.redo())
        return;
    Degisti();
}

// ---- the document -----------------------------------------------------------------------------

// A new or adopted picture makes room from the history it ends, as an edit does, if memory runs
// out before it is in place.
void TVodraTuval::YeniBos(int Gen, int Yuk)
{
    SecimiKaldir();
    document.startWith(withRoomFromHistory([&] { return BosBitmap(Gen, Yuk, clWhite); }));
    FDegisti = false;
    fire(OnDegisim);
}

void TVodraTuval::ResmiAta(std::unique_ptr<TBitmap> Bmp)
{
    if (!Bmp)
        return;
    // Converted before it is adopted: a conversion that fails leaves the document as it was.
    withRoomFromHistory([&] { Bmp->SetPixelFormat(pf32bit); });
    SecimiKaldir();
    document.startWith(std::move(Bmp));
    FDegisti = false;
    fire(OnDegisim);
}

void TVodraTuval::IslemUygula(const TIslem& Islem)
{
    SecimiIsle();
    document.recordWhole(Islem);
    Degisti();
}

void TVodraTuval::ResmiDegistir(std::unique_ptr<TBitmap> Yeni)
{
    if (!Yeni)
        return;
    SecimiIsle();
    // The image it replaces is the step itself: no copy, so nothing here can run out of memory.
    document.recordReplacement(std::move(Yeni));
    document.setSelection(TRect {});
    Degisti();
}

void TVodraTuval::setCanvasSize(int Gen, int Yuk, CanvasAnchor anchor)
{
    SecimiIsle();
    ResmiDegistir(
        withRoomFromHistory([&] { return canvasResized(Vodra(), Gen, Yuk, anchor, FRenk2); }));
}

// ---- selection state --------------------------------------------------------------------------

void TVodraTuval::SecimiIsle()
{
    if (document.stamp())
        Degisti();
}

void TVodraTuval::SecimiKaldir()
{
    SecimiIsle();
    document.setSelection(TRect {});
    update();
}

void TVodraTuval::AracDegisti()
{
    if (FArac != arSecim)
        SecimiKaldir();
}

// ---- coordinates and colours ------------------------------------------------------------------

TPoint TVodraTuval::PikselNoktasi(int X, int Y) const
{
    if (FBolen > 1) // the first image pixel of the block the control pixel shows
        return TPoint { clampToInt(std::int64_t(X) * FBolen),
            clampToInt(std::int64_t(Y) * FBolen) };
    return TPoint { int(std::floor(double(X) / FZum)), int(std::floor(double(Y) / FZum)) };
}

TColor TVodraTuval::CizimRengi() const { return FSagDugme ? FRenk2 : FRenk1; }

TColor TVodraTuval::DigerRenk() const { return FSagDugme ? FRenk1 : FRenk2; }

// ---- Qt events --------------------------------------------------------------------------------

namespace {

// Floor, not round: a fractional position on a scaled screen stays in the pixel it is over.
int controlX(const QMouseEvent* event) { return int(std::floor(event->position().x())); }
int controlY(const QMouseEvent* event) { return int(std::floor(event->position().y())); }

} // namespace

// Qt's widget library is built without exception support, so no error may leave a mouse handler:
// it goes to the default report here. The report's box takes the pending release, so a drag that
// is in progress ends first, as that release would have ended it.
void TVodraTuval::runToolStep(const std::function<void()>& step)
{
    reportErrorsOf([&] {
        try {
            step();
        } catch (...) {
            MouseUp(mbLeft, 0, 0, 0);
            throw;
        }
    });
}

void TVodraTuval::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    runToolStep([&] {
        MouseDown(mouseButtonFrom(event->button()),
            shiftStateFrom(event->modifiers(), event->buttons()), controlX(event), controlY(event));
    });
}

// Qt keeps delivering moves and the release to the pressed widget while a button is held, also
// outside it, so points off the image reach the tools and are cut at its edges there.
void TVodraTuval::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    runToolStep([&] {
        // No button held during a drag: a window that opened meanwhile (a dialog a key brought
        // up, the error report) took the release.
        if ((FBasili || FSecimTasiniyor) && event->buttons() == Qt::NoButton)
            MouseUp(mbLeft, 0, controlX(event), controlY(event));
        MouseMove(
            shiftStateFrom(event->modifiers(), event->buttons()), controlX(event), controlY(event));
    });
}

void TVodraTuval::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    runToolStep([&] {
        MouseUp(mouseButtonFrom(event->button()),
            shiftStateFrom(event->modifiers(), event->buttons()), controlX(event), controlY(event));
    });
}
