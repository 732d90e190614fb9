// SPDX-License-Identifier: GPL-3.0-or-later
// Zoom around a fixed point, wheel scrolling, the tool letter keys and the line ends' key, and
// the window's event filter that sees keys, shortcuts, the wheel and resizes before any control.
#include "u_vodra_ana.h"

#include "u_vodra_bolme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr int KENAR = 8; // the canvas's margin inside the scrolled area
constexpr int ZUM_EN_COK = 16;
constexpr int BOLEN_EN_COK = 16; // the zoom keys go out at most to one sixteenth
constexpr int TEKER_ADIMI = 120; // wheel delta of one notch of a standard wheel
constexpr std::uint16_t VK_ESCAPE = 27;

// Letters and Esc as virtual-key codes (a letter's code is its capital); -1 for other keys.
int virtualKeyFrom(const QKeyEvent& event)
{
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key; // Qt's letter keys carry the same codes
    if (key == Qt::Key_Escape)
        return VK_ESCAPE;
    return -1;
}

int roundHalfEven(double value) { return int(std::nearbyint(value)); }

// A zoom the canvas can show: zum screen pixels per image pixel, or zoomed out by bolen.
struct ZumAdimi {
    int zum = 1;
    int bolen = 1;
    double olcek() const { return double(zum) / bolen; }
};

// From 1 up the requested scale's whole part, at most 16; below 1 the power-of-two fraction at
// or below it, at least one sixteenth.
ZumAdimi zumAdimi(double olcek)
{
    if (!(olcek >= 1.0 / BOLEN_EN_COK)) // also NaN
        return { 1, BOLEN_EN_COK };
    if (olcek >= 1)
        return { int(std::min(olcek, double(ZUM_EN_COK))), 1 };
    int bolen = 2;
    while (1.0 / bolen > olcek)
        bolen *= 2;
    return { 1, bolen };
}

ZumAdimi simdikiAdim(const TVodraTuval& tuval) { return { tuval.Zum(), tuval.reducedDivisor() }; }

// One step in: the next power-of-two scale above (a zoom of 3 gives 6, 1/3 gives 1/2), at least
// one sixteenth.
ZumAdimi yakin(ZumAdimi adim) { return zumAdimi(adim.olcek() * 2); }

// One step out: above 100 % the zoom div 2 (3 gives 1); from 100 % down the next power-of-two
// scale below (1/3 gives 1/4), but never below one sixteenth: from there or further out it stays.
ZumAdimi uzak(ZumAdimi adim)
{
    if (adim.zum > 1)
        return zumAdimi(double(adim.zum / 2));
    const int bolen = int(std::bit_ceil(unsigned(adim.bolen) + 1));
    return bolen > BOLEN_EN_COK ? adim : ZumAdimi { 1, bolen };
}

// Control pixels of a side of n image pixels at a zoom.
std::int64_t gosterilen(int n, ZumAdimi adim)
{
    return adim.bolen > 1 ? ceilDiv(n, adim.bolen) : std::int64_t(n) * adim.zum;
}

// The zoom that shows a w x h picture whole in `alan` control pixels: the largest power-of-two
// zoom up to 16 when it fits at 100 %, else the largest 1/k (k up to the canvas's largest
// divisor) it fits at, else that smallest one.
ZumAdimi sigdiran(int w, int h, QSize alan)
{
    const auto fits = [&](ZumAdimi adim) {
        return gosterilen(w, adim) <= alan.width() && gosterilen(h, adim) <= alan.height();
    };
    if (fits({ 1, 1 })) {
        ZumAdimi adim { ZUM_EN_COK, 1 };
        while (!fits(adim))
            adim.zum /= 2;
        return adim;
    }
    const std::int64_t k = alan.width() < 1 || alan.height() < 1
        ? ReducedCopies::largestDivisor
        : std::max(ceilDiv(w, alan.width()), ceilDiv(h, alan.height()));
    return { 1, int(std::min<std::int64_t>(k, ReducedCopies::largestDivisor)) };
}

} // namespace

void TAnaForm::ZumAyarla(double YeniOlcek, int X, int Y)
{
    const ZumAdimi adim = zumAdimi(YeniOlcek);
    zoomTo(adim.zum, adim.bolen, X, Y);
}

void TAnaForm::zoomTo(int zoom, int divisor, int X, int Y)
{
    const double eski = FTuval->zoomScale();
    const ZumAdimi yeni { zoom, divisor };
    if (yeni.olcek() == eski)
        return;
    const QPoint sol = FTuval->mapTo(FKaydirma->viewport(), QPoint(0, 0)); // Left, Top
    const double px = double(X - sol.x()) / eski;
    const double py = double(Y - sol.y()) / eski;
    if (yeni.bolen > 1)
        FTuval->setReducedDivisor(yeni.bolen);
    else
        FTuval->SetZum(yeni.zum);
    scrollContentFollowsCanvas();
    FKaydirma->horizontalScrollBar()->setValue(roundHalfEven(px * yeni.olcek() + KENAR - X));
    FKaydirma->verticalScrollBar()->setValue(roundHalfEven(py * yeni.olcek() + KENAR - Y));
    DurumGuncelle();
}

void TAnaForm::MiYakinlastir(QObject*)
{
    const QWidget* view = FKaydirma->viewport();
    const ZumAdimi adim = yakin(simdikiAdim(*FTuval));
    zoomTo(adim.zum, adim.bolen, view->width() / 2, view->height() / 2);
}

void TAnaForm::MiUzaklastir(QObject*)
{
    const QWidget* view = FKaydirma->viewport();
    const ZumAdimi adim = uzak(simdikiAdim(*FTuval));
    zoomTo(adim.zum, adim.bolen, view->width() / 2, view->height() / 2);
}

void TAnaForm::MiGercekBoyut(QObject*)
{
    const QWidget* view = FKaydirma->viewport();
    ZumAyarla(1, view->width() / 2, view->height() / 2);
}

// The whole picture and its margins fit the view without scroll bars.
void TAnaForm::MiPencereyeSigdir(QObject*)
{
    const QSize alan = FKaydirma->maximumViewportSize() - QSize(2 * KENAR, 2 * KENAR);
    const TBitmap& resim = FTuval->Vodra();
    const ZumAdimi adim = sigdiran(resim.Width(), resim.Height(), alan);
    const QWidget* view = FKaydirma->viewport();
    zoomTo(adim.zum, adim.bolen, view->width() / 2, view->height() / 2);
}

// Ctrl+wheel zooms one step (twice or half) per notch at the pointer. Touchpads and
// high-resolution wheels send many small deltas and end a gesture with a zero delta, so deltas
// are gathered until a notch's worth (120) has turned one way, and a zero delta does nothing;
// a standard wheel sends 120 per notch and zooms once per event. Scrolling takes the raw delta.
void TAnaForm::FormMouseWheel(
    QObject*, TShiftState Shift, int WheelDelta, QPoint MousePos, bool& Handled)
{
    Handled = true;
    if (!(Shift & ssCtrl)) {
        wheelZoomAccumulator = 0;
        QScrollBar* bar
            = (Shift & ssShift) ? FKaydirma->horizontalScrollBar() : FKaydirma->verticalScrollBar();
        bar->setValue(bar->value() - WheelDelta);
        return;
    }
    if (WheelDelta == 0)
        return;
    if ((wheelZoomAccumulator > 0 && WheelDelta < 0)
        || (wheelZoomAccumulator < 0 && WheelDelta > 0))
        wheelZoomAccumulator = 0;
    wheelZoomAccumulator += WheelDelta;
    const int adim = wheelZoomAccumulator / TEKER_ADIMI;
    if (adim == 0)
        return;
    wheelZoomAccumulator -= adim * TEKER_ADIMI;
    // One step per notch, as the View commands step.
    ZumAdimi zum = simdikiAdim(*FTuval);
    for (int i = 0; i < std::abs(adim); ++i)
        zum = adim > 0 ? yakin(zum) : uzak(zum);
    const QPoint p = FKaydirma->viewport()->mapFromGlobal(MousePos);
    zoomTo(zum.zum, zum.bolen, p.x(), p.y());
}

void TAnaForm::FormKeyDown(QObject*, std::uint16_t& Key, TShiftState Shift)
{
    if (Shift & (ssAlt | ssCtrl))
        return; // Ctrl shortcuts belong to the menu
    if (Key == VK_ESCAPE) {
        FTuval->SecimiKaldir(); // the key goes on to the focused control
        return;
    }
    if (Key == UC_TUSU && FTuval->Arac() == arCizgi) {
        const std::size_t next = (std::size_t(FTuval->lineEnds()) + 1) % UC_ADLARI.size();
        lineEndButtons[next]->setChecked(true);
        UcTikla(lineEndButtons[next]);
        Key = 0;
        return;
    }
    // A letter's virtual-key code is its capital.
    const auto row = std::find_if(ARACLAR.begin(), ARACLAR.end(),
        [Key](const ToolRow& r) { return r.key && std::uint16_t(r.key) == Key; });
    if (row == ARACLAR.end())
        return;
    QToolButton* button = FAracDugme[row->tool];
    button->setChecked(true);
    AracTikla(button);
    Key = 0;
}

bool TAnaForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        return isOfThisWindow(watched) && shortcutOverride(static_cast<QKeyEvent*>(event));
    case QEvent::KeyPress:
        return previewKey(watched, static_cast<QKeyEvent*>(event));
    case QEvent::Wheel:
        return previewWheel(watched, static_cast<QWheelEvent*>(event));
    case QEvent::Resize:
        if (watched == FTuval)
            scrollContentFollowsCanvas();
        if (watched == toolScroller)
            toolColumnFollowsHeight();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The application filter sees a key press once for each widget it propagates through; the
// window looks at it only at its first receiver (the focused control, or the window itself).
bool TAnaForm::previewKey(QObject* watched, QKeyEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (widget != (focus && focus->window() == this ? focus : this))
        return false;
    // After Alt alone the menu bar reads the keys, as an open menu does.
    if (qobject_cast<QMenuBar*>(widget))
        return false;
    const int vk = virtualKeyFrom(*event);
    if (vk < 0)
        return false;
    std::uint16_t Key = std::uint16_t(vk);
    FormKeyDown(this, Key, shiftStateFrom(event->modifiers()));
    return Key == 0;
}

bool TAnaForm::onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool TAnaForm::isOfThisWindow(QObject* watched) const
{
    if (auto* widget = qobject_cast<QWidget*>(watched))
        return widget->window() == this;
    if (auto* window = qobject_cast<QWindow*>(watched))
        return window == windowHandle();
    return false;
}

bool TAnaForm::previewWheel(QObject* watched, QWheelEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    TShiftState shift = shiftStateFrom(event->modifiers());
    QPoint angle = event->angleDelta();
    // Qt on X11 hands Alt+wheel over as a sideways wheel; here Alt does not change the wheel.
    if (onX11() && (shift & ssAlt) && angle.y() == 0)
        angle = angle.transposed();
    int delta = angle.y();
    // A sideways wheel or swipe scrolls sideways, as Shift with the wheel does.
    if (delta == 0 && angle.x() != 0 && !(shift & ssCtrl)) {
        delta = angle.x();
        shift |= ssShift;
    }
    bool Handled = false;
    FormMouseWheel(this, shift, delta, event->globalPosition().toPoint(), Handled);
    if (Handled)
        event->accept();
    return Handled;
}

void TAnaForm::scrollContentFollowsCanvas()
{
    scrollContent->resize(FTuval->width() + 2 * KENAR, FTuval->height() + 2 * KENAR);
    // The scroll area shows or hides its bars in a queued call; run it now, so that the view's
    // size and the scroll range are final before anyone sets a position.
    QCoreApplication::sendPostedEvents(FKaydirma, QEvent::MetaCall);
}
