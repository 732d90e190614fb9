// SPDX-License-Identifier: GPL-3.0-or-later
// TVodraTuval: painting. Only the exposed part is drawn: magnified, every image pixel as an
// exact zoom x zoom block, then the floating selection, its marquee and, from zoom 8, the grid;
// in the reduced view, every screen pixel as the rounded mean of the block of image pixels it
// covers.
#include "u_vodra_tuval.h"

#include "u_vodra_islem.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int gridFromZoom = 8;
constexpr TColor gridColor = 0xDDDDDD;

// The parts of r outside hole: up to four bands (above, below, left, right).
std::vector<TRect> outside(const TRect& r, const TRect& hole)
{
    const TRect h = IntersectRect(r, hole);
    if (h.IsEmpty())
        return { r };
    std::vector<TRect> parts { TRect { r.Left, r.Top, r.Right, h.Top },
        TRect { r.Left, h.Bottom, r.Right, r.Bottom }, TRect { r.Left, h.Top, h.Left, h.Bottom },
        TRect { h.Right, h.Top, r.Right, h.Bottom } };
    std::erase_if(parts, [](const TRect& p) { return p.IsEmpty(); });
    return parts;
}

// The grid lines crossing clip C, each one device pixel wide whatever the screen's pixel ratio.
// Without scaling the drawing layer's 1-pixel lines are exactly that; otherwise control column x
// (or row y) starts at device pixel round(x * ratio), where the blocks of the magnified image
// start too.
void drawGrid(QPainter& painter, TCanvas& kanvas, const TRect& C, int Z)
{
    const int firstX = (C.Left / Z) * Z, firstY = (C.Top / Z) * Z;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.m11() == 1 && toDevice.m22() == 1) {
        kanvas.Pen.Color = gridColor;
        kanvas.Pen.Width = 1;
        kanvas.Pen.Style = psSolid;
        for (int x = firstX; x < C.Right; x += Z) {
            kanvas.MoveTo(x, C.Top);
            kanvas.LineTo(x, C.Bottom);
        }
        for (int y = firstY; y < C.Bottom; y += Z) {
            kanvas.MoveTo(C.Left, y);
            kanvas.LineTo(C.Right, y);
        }
        return;
    }
    const auto deviceX
        = [&](int x) { return int(std::llround(x * toDevice.m11() + toDevice.dx())); };
    const auto deviceY
        = [&](int y) { return int(std::llround(y * toDevice.m22() + toDevice.dy())); };
    const int top = deviceY(C.Top), bottom = deviceY(C.Bottom);
    const int left = deviceX(C.Left), right = deviceX(C.Right);
    const QColor color(GetRValue(gridColor), GetGValue(gridColor), GetBValue(gridColor));
    painter.save();
    painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());
    for (int x = firstX; x < C.Right; x += Z)
        painter.fillRect(QRect(deviceX(x), top, 1, bottom - top), color);
    for (int y = firstY; y < C.Bottom; y += Z)
        painter.fillRect(QRect(left, deviceY(y), right - left, 1), color);
    painter.restore();
}

} // namespace

void TVodraTuval::paintEvent(QPaintEvent* event)
{
    const QRect clip = event->rect();
    const TRect C { clip.left(), clip.top(), clip.left() + clip.width(),
        clip.top() + clip.height() };
    QPainter painter(this);
    TCanvas kanvas(painter);
    if (FBolen > 1) {
        paintReduced(kanvas, C);
        paintMarquee(kanvas);
        return;
    }
    paintMagnified(kanvas, C);
    paintMarquee(kanvas);
    if (FZum >= gridFromZoom)
        drawGrid(painter, kanvas, C, FZum);
}

void TVodraTuval::paintMagnified(TCanvas& kanvas, const TRect& C)
{
    const int Z = FZum;
    // A command run during a shape drag may resize the document; until the next move refreshes
    // the preview, the document is what fits the widget.
    const TBitmap& B = previewFitsDocument() ? *FOnizleme : Vodra();
    // The image pixels the clip touches, including the ones its right and bottom edges cut.
    const TRect needed { C.Left / Z, C.Top / Z, C.Right / Z + 1, C.Bottom / Z + 1 };
    const TRect secim = document.selection();
    const TBitmap* floating = secim.IsEmpty() ? nullptr : document.floating();
    // The floating bitmap is opaque: the image under it need not be drawn first.
    const TRect R = IntersectRect(needed, B.BoundsRect());
    if (!R.IsEmpty())
        for (const TRect& part : outside(R, floating ? secim : TRect {}))
            kanvas.StretchDraw(part.Scaled(Z), B, part);

    if (floating) {
        const TRect part = IntersectRect(secim, needed);
        if (!part.IsEmpty())
            kanvas.StretchDraw(part.Scaled(Z), *floating, part.Offset(-secim.Left, -secim.Top));
    }
}

// In the reduced view a control pixel is a pixel of the document's reduced copy. During a shape
// drag the preview differs from the document only inside previewDirty: that part is reduced from
// the preview as it is painted. A floating selection is reduced on its own, its blocks counted from
// its corner, and shown from the control pixel that holds that corner.
void TVodraTuval::paintReduced(TCanvas& kanvas, const TRect& C)
{
    const int d = FBolen;
    const TRect R
        = IntersectRect(C, ReducedCopies::levelRect(Vodra().Width(), Vodra().Height(), d));
    const bool floating = document.floating() && SecimVar();
    const TRect floatingRect = floating ? floatingControlRect() : TRect {};
    if (!R.IsEmpty()) {
        const TBitmap& level = document.reducedLevel(d, R);
        for (const TRect& part : outside(R, floatingRect))
            kanvas.StretchDraw(part, level, part);
        if (previewFitsDocument()) {
            const TRect shape = IntersectRect(toControl(previewDirty), R);
            if (!shape.IsEmpty())
                kanvas.Draw(shape.Left, shape.Top, *reducedCopy(*FOnizleme, d, shape));
        }
    }
    if (floating && !IntersectRect(floatingRect, C).IsEmpty())
        kanvas.Draw(floatingRect.Left, floatingRect.Top, document.reducedFloating(d));
}

TRect TVodraTuval::floatingControlRect() const
{
    const TRect secim = document.selection();
    const TRect corner = toControl(TRect { secim.Left, secim.Top, secim.Left, secim.Top });
    const TBitmap& floating = *document.floating();
    const TRect size = ReducedCopies::levelRect(floating.Width(), floating.Height(), FBolen);
    return size.Offset(corner.Left, corner.Top);
}

void TVodraTuval::paintMarquee(TCanvas& kanvas)
{
    if (!SecimVar())
        return;
    const TRect M = toControl(document.selection());
    kanvas.Brush.Style = bsClear;
    kanvas.Pen.Width = 1;
    kanvas.Pen.Color = clWhite;
    kanvas.Pen.Style = psSolid;
    kanvas.Rectangle(M);
    kanvas.Pen.Color = clBlack;
    kanvas.Pen.Style = psDot;
    kanvas.Rectangle(M);
    kanvas.Pen.Style = psSolid;
    kanvas.Brush.Style = bsSolid;
}
