// TVodraTuval: painting. Only the exposed part is drawn, every image pixel as an exact
// zoom x zoom block, then the floating selection, its marquee and, from zoom 8, the grid.
#include "u_vodra_tuval.h"

#include <algorithm>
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

} // namespace

void TVodraTuval::paintEvent(QPaintEvent* event)
{
    const QRect clip = event->rect();
    const TRect C { clip.left(), clip.top(), clip.left() + clip.width(),
        clip.top() + clip.height() };
    const int Z = FZum;
    // A command run during a shape drag may resize the document; until the next move refreshes
    // the preview, the document is what fits the widget.
    const TBitmap& B = previewFitsDocument() ? *FOnizleme : *FVodra;
    // The image pixels the clip touches, including the ones its right and bottom edges cut.
    const TRect needed { C.Left / Z, C.Top / Z, C.Right / Z + 1, C.Bottom / Z + 1 };

    QPainter painter(this);
    TCanvas kanvas(painter);
    const bool floating = FSecimBmp && !FSecim.IsEmpty();
    // The floating bitmap is opaque: the image under it need not be drawn first.
    const TRect R = IntersectRect(needed, B.BoundsRect());
    if (!R.IsEmpty())
        for (const TRect& part : outside(R, floating ? FSecim : TRect {}))
            kanvas.StretchDraw(part.Scaled(Z), B, part);

    if (floating) {
        const TRect part = IntersectRect(FSecim, needed);
        if (!part.IsEmpty())
            kanvas.StretchDraw(part.Scaled(Z), *FSecimBmp, part.Offset(-FSecim.Left, -FSecim.Top));
    }

    if (!FSecim.IsEmpty()) {
        const TRect M = FSecim.Scaled(Z);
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

    if (Z >= gridFromZoom) {
        kanvas.Pen.Color = gridColor;
        kanvas.Pen.Width = 1;
        kanvas.Pen.Style = psSolid;
        for (int x = (C.Left / Z) * Z; x <= C.Right; x += Z) {
            kanvas.MoveTo(x, C.Top);
            kanvas.LineTo(x, C.Bottom);
        }
        for (int y = (C.Top / Z) * Z; y <= C.Bottom; y += Z) {
            kanvas.MoveTo(C.Left, y);
            kanvas.LineTo(C.Right, y);
        }
    }
}
