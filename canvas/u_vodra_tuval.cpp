// TVodraTuval: construction, the document, the undo/redo history, zoom and notify events.
#include "u_vodra_tuval.h"

#include "platform_application.h"
#include "u_vodra_bolme.h"
#include "u_vodra_islem.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include <QMouseEvent>

namespace {

// A quarter of physical memory: a 16000 x 16000 image is 1 GiB per snapshot, so thirty full
// snapshots would not fit on most machines.
std::size_t defaultHistoryBudget()
{
    const std::uint64_t memory = physicalMemoryBytes();
    if (memory == UINT64_MAX)
        return std::size_t(1) << 30;
    return std::size_t(memory / 4);
}

int clampToInt(std::int64_t v)
{
    return int(std::clamp<std::int64_t>(
        v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

TVodraTuval::TVodraTuval(QWidget* AOwner)
    : QWidget(AOwner)
    , historyBytesLimit(defaultHistoryBudget())
{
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

TRect TVodraTuval::imageRect() const { return FVodra->BoundsRect(); }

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

void TVodraTuval::pixelsChanged(const TRect& r)
{
    pyramid.changed(r);
    invalidateImageRect(r);
}

void TVodraTuval::floatingChanged() { floatingReduced.reset(); }

void TVodraTuval::BoyutGuncelle()
{
    // Qt cannot make a widget larger than this; only a picture far beyond the size limits at a
    // high zoom would reach it.
    const TRect size = toControl(imageRect());
    resize(std::min(size.Right, QWIDGETSIZE_MAX), std::min(size.Bottom, QWIDGETSIZE_MAX));
    markPreviewStale();
    update();
}

void TVodraTuval::imageReplaced()
{
    pyramid.replaced(*FVodra);
    BoyutGuncelle();
}

void TVodraTuval::SetZum(int Value)
{
    const int z = std::clamp(Value, 1, 16);
    if (z == FZum && FBolen == 1)
        return;
    FZum = z;
    FBolen = 1;
    pyramid.keepOnly(1);
    floatingReduced.reset();
    BoyutGuncelle();
    fire(OnImlec);
}

void TVodraTuval::setZoomOutDivisor(int divisor)
{
    const int d
        = int(std::bit_floor(unsigned(std::clamp(divisor, 1, ZoomPyramid::largestDivisor))));
    if (d == FBolen && FZum == 1)
        return;
    FZum = 1;
    FBolen = d;
    pyramid.keepOnly(d);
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

namespace {

std::size_t bytesOf(const std::vector<std::unique_ptr<TBitmap>>& list)
{
    std::size_t bytes = 0;
    for (const auto& b : list)
        bytes += b->ByteSize();
    return bytes;
}

// Drops the oldest steps of list, keeping at least `keep`, while `bytes` exceeds the limit;
// returns what `bytes` comes down to.
std::size_t dropOldest(std::vector<std::unique_ptr<TBitmap>>& list, std::size_t keep,
    std::size_t bytes, std::size_t limit)
{
    while (bytes > limit && list.size() > keep) {
        bytes -= list.front()->ByteSize();
        list.erase(list.begin());
    }
    return bytes;
}

} // namespace

std::size_t TVodraTuval::historyBytes() const { return bytesOf(FGeriAl) + bytesOf(FYinele); }

void TVodraTuval::setHistoryBudget(std::size_t bytes)
{
    historyBytesLimit = bytes;
    trimHistory();
}

// Over budget: drop the oldest undo steps, then the farthest redo steps; the nearest step in
// each direction always stays.
void TVodraTuval::trimHistory()
{
    const std::size_t left = dropOldest(FGeriAl, 1, historyBytes(), historyBytesLimit);
    dropOldest(FYinele, 1, left, historyBytesLimit);
}

void TVodraTuval::budgetForSnapshot()
{
    dropOldest(FGeriAl, 0, bytesOf(FGeriAl) + FVodra->ByteSize(), historyBytesLimit);
}

void TVodraTuval::recordDone()
{
    while (FGeriAl.size() > std::size_t(GERI_AL_SINIRI))
        FGeriAl.erase(FGeriAl.begin());
    FYinele.clear();
}

void TVodraTuval::GeriAlKaydet(const std::function<void()>& change)
{
    withRoomFromHistory([&] {
        // Room is made before copying, so the budget holds also while the copy is being made.
        budgetForSnapshot();
        FGeriAl.push_back(BitmapKopya(*FVodra));
        if (change) {
            try {
                change();
            } catch (...) {
                FVodra = std::move(FGeriAl.back()); // whatever the change did to the pixels
                FGeriAl.pop_back();
                throw;
            }
        }
        recordDone();
    });
}

// Redo steps go first: any edit drops them anyway. A floating selection keeps the step that
// undoes its lift or paste, or undo could not take it back.
void TVodraTuval::giveUpHistory()
{
    const std::size_t keep = FSecimBmp && !FGeriAl.empty() ? 1 : 0;
    if (FYinele.empty() && FGeriAl.size() == keep)
        throw OutOfMemory();
    FYinele.clear();
    FGeriAl.erase(FGeriAl.begin(), FGeriAl.end() - std::ptrdiff_t(keep));
}

void TVodraTuval::GeriAl()
{
    SecimiIsle();
    if (FGeriAl.empty())
        return;
    FYinele.push_back(std::move(FVodra));
    FVodra = std::move(FGeriAl.back());
    FGeriAl.pop_back();
    FSecim = TRect {};
    trimHistory();
    imageReplaced();
    Degisti();
}

void TVodraTuval::Yinele()
{
    if (FYinele.empty())
        return;
    FGeriAl.push_back(std::move(FVodra));
    FVodra = std::move(FYinele.back());
    FYinele.pop_back();
    trimHistory();
    imageReplaced();
    Degisti();
}

// ---- the document -----------------------------------------------------------------------------

void TVodraTuval::YeniBos(int Gen, int Yuk)
{
    SecimiKaldir();
    FVodra = BosBitmap(Gen, Yuk, clWhite);
    FGeriAl.clear();
    FYinele.clear();
    FDegisti = false;
    imageReplaced();
    fire(OnDegisim);
}

void TVodraTuval::ResmiAta(std::unique_ptr<TBitmap> Bmp)
{
    if (!Bmp)
        return;
    // Converted before it is adopted: a conversion that fails leaves the document as it was.
    Bmp->SetPixelFormat(pf32bit);
    SecimiKaldir();
    FVodra = std::move(Bmp);
    FGeriAl.clear();
    FYinele.clear();
    FDegisti = false;
    imageReplaced();
    fire(OnDegisim);
}

void TVodraTuval::IslemUygula(const TIslem& Islem)
{
    SecimiIsle();
    GeriAlKaydet([&] { Islem(*FVodra); });
    pyramid.changedAll();
    Degisti();
}

void TVodraTuval::ResmiDegistir(std::unique_ptr<TBitmap> Yeni)
{
    if (!Yeni)
        return;
    SecimiIsle();
    // The image it replaces is the snapshot itself: no copy, so nothing here can run out of
    // memory.
    budgetForSnapshot();
    FGeriAl.push_back(std::move(FVodra));
    recordDone();
    FVodra = std::move(Yeni);
    FSecim = TRect {};
    imageReplaced();
    Degisti();
}

void TVodraTuval::setCanvasSize(int Gen, int Yuk, CanvasAnchor anchor)
{
    SecimiIsle();
    ResmiDegistir(
        withRoomFromHistory([&] { return canvasResized(*FVodra, Gen, Yuk, anchor, FRenk2); }));
}

// ---- selection state --------------------------------------------------------------------------

void TVodraTuval::SecimiIsle()
{
    if (!FSecimBmp)
        return;
    FVodra->Canvas().Draw(FSecim.Left, FSecim.Top, *FSecimBmp);
    pyramid.changed(FSecim);
    FSecimBmp.reset();
    floatingChanged();
    Degisti();
}

void TVodraTuval::SecimiKaldir()
{
    SecimiIsle();
    FSecim = TRect {};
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
