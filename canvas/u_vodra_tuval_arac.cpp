// SPDX-License-Identifier: GPL-3.0-or-later
// TVodraTuval: the mouse tools (press, move, release) and the shape drawing they share.
#include "u_vodra_tuval.h"

#include "platform_dialogs.h"
#include "platform_wait_cursor.h"
#include "u_vodra_islem.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

} // namespace

TRect TVodraTuval::NoktalardanRect(TPoint A, TPoint B) const
{
    return TRect { std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y) };
}

// ---- press ------------------------------------------------------------------------------------

void TVodraTuval::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button != mbLeft && Button != mbRight)
        return;
    setFocus(Qt::MouseFocusReason);
    const ToolKind kind = kindOf(FArac);
    // The text query is modal and takes the release: a drag in progress ends where it is first.
    if (kind == ToolKind::text)
        MouseUp(Button, Shift, X, Y);
    const TPoint P = PikselNoktasi(X, Y);
    FSagDugme = Button == mbRight;
    FBas = P;
    FSon = P;
    switch (kind) {
    case ToolKind::fill: {
        const WaitCursor wait(isLargePicture(Vodra().Width(), Vodra().Height()));
        GeriAlKaydet([&] { document.fill(P, CizimRengi()); });
        Degisti();
        break;
    }
    case ToolKind::text:
        pressText(P);
        break;
    case ToolKind::picker:
        pressPicker(P);
        break;
    case ToolKind::selection:
        pressSelection(P, Shift);
        break;
    case ToolKind::freehand:
        GeriAlKaydet();
        beginDrag(FArac);
        MouseMove(Shift, X, Y);
        break;
    case ToolKind::shape: {
        // Copied within the step, before the drag begins: a copy that fails leaves neither a
        // step nor a shape drag without a preview.
        std::unique_ptr<TBitmap> preview;
        GeriAlKaydet([&] { preview = BitmapKopya(Vodra()); });
        beginDrag(FArac);
        FOnizleme = std::move(preview);
        previewDirty = TRect {};
        previewStale = false;
        break;
    }
    }
}

// A drag runs to its end with the tool it began with, whatever the tool keys do meanwhile; only
// a shape drag has a preview.
void TVodraTuval::beginDrag(TArac tool)
{
    FBasili = true;
    dragTool = tool;
    dragStep = document.history().newestStep();
    modifiedAtPress = FDegisti;
    if (kindOf(tool) != ToolKind::shape)
        FOnizleme.reset();
}

void TVodraTuval::endDrag()
{
    FBasili = false;
    FOnizleme.reset();
}

// A write the document cannot keep for undo (memory ran out even after the history made room)
// takes back the drag's whole step, so the picture is as it was before the press, and ends the
// drag.
void TVodraTuval::writeInDrag(const TRect& r, const std::function<void(TBitmap&)>& draw)
{
    try {
        document.write(r, draw);
    } catch (...) {
        if (document.abandonStep(dragStep))
            FDegisti = modifiedAtPress;
        endDrag();
        throw;
    }
}

void TVodraTuval::pressText(TPoint P)
{
    QStringList values { QString() };
    if (!dialogs().InputQuery(
            QStringLiteral("Metin"), { QStringLiteral("Yazılacak metin:") }, values))
        return;
    const QString text = values.value(0);
    if (text.isEmpty())
        return;
    const auto textOut = [&](TBitmap& target) {
        TCanvas& c = target.Canvas();
        c.Font.Assign(FYaziTipi);
        c.Font.Color = CizimRengi();
        c.Brush.Style = bsClear;
        const TRect area = c.TextOut(P.X, P.Y, text);
        c.Brush.Style = bsSolid;
        return area;
    };
    // The text's extent is the font's business: it is found first on a bitmap too small to show
    // any of it.
    TBitmap probe;
    probe.SetPixelFormat(pf32bit);
    probe.SetSize(1, 1);
    const TRect area = textOut(probe);
    GeriAlKaydet([&] { document.write(area, textOut); });
    Degisti();
}

void TVodraTuval::pressPicker(TPoint P)
{
    const TColor color = PikselRengi(Vodra(), P.X, P.Y);
    // A press of the other button while a drag holds the mouse can lie off the image.
    if (color == RENK_YOK)
        return;
    if (FSagDugme)
        FRenk2 = color;
    else
        FRenk1 = color;
    fire(OnRenkAlindi);
}

void TVodraTuval::pressSelection(TPoint P, TShiftState Shift)
{
    const TRect secim = document.selection();
    if (secim.IsEmpty() || !secim.Contains(P)) {
        SecimiIsle();
        document.setSelection(TRect {});
        beginDrag(arSecim);
    } else {
        // A press of the other button during a stroke or shape drag: that drag ends here.
        endDrag();
        if (!document.floating())
            liftSelection(IntersectRect(secim, imageRect()), !(Shift & ssCtrl));
        FSecimTasiniyor = true;
        FTasimaFark = TPoint { P.X - secim.Left, P.Y - secim.Top };
    }
    update();
}

// ---- move -------------------------------------------------------------------------------------

void TVodraTuval::MouseMove(TShiftState Shift, int X, int Y)
{
    const TPoint P = PikselNoktasi(X, Y);
    FImlec = P;
    fire(OnImlec);
    if (FSecimTasiniyor) {
        const TRect old = document.selection();
        const int left = P.X - FTasimaFark.X;
        const int top = P.Y - FTasimaFark.Y;
        const TRect moved { left, top, left + old.Width(), top + old.Height() };
        document.setSelection(moved);
        invalidateImageRect(old);
        invalidateImageRect(moved);
        return;
    }
    if (!FBasili)
        return;
    switch (kindOf(dragTool)) {
    case ToolKind::freehand:
        freehandStep(P);
        break;
    case ToolKind::shape:
        shapeStep(P, Shift);
        break;
    case ToolKind::selection:
        rubberBandStep(P);
        break;
    case ToolKind::fill:
    case ToolKind::text:
    case ToolKind::picker:
        break; // these never begin a drag
    }
}

void TVodraTuval::freehandStep(TPoint P)
{
    const TColor color = dragTool == arSilgi ? FRenk2 : CizimRengi();
    const int width = dragTool == arKalem ? 1
        : dragTool == arFirca             ? FKalinlik * 2 + 1
                                          : FKalinlik * 4 + 4;
    writeInDrag(PointsRect(FSon, P).Inflated(width / 2 + 1), [&](TBitmap& target) {
        TCanvas& c = target.Canvas();
        c.Pen.Color = color;
        c.Pen.Width = width;
        c.Pen.Style = psSolid;
        c.MoveTo(FSon.X, FSon.Y);
        c.LineTo(P.X, P.Y);
        if (width == 1)
            c.SetPixel(P.X, P.Y, color);
    });
    FSon = P;
    FDegisti = true;
}

void TVodraTuval::shapeStep(TPoint P, TShiftState Shift)
{
    FSon = (Shift & ssShift) ? constrainShape(P) : P;
    // Wipe the previous shape: only its area differs from the document, unless the document
    // itself changed under the preview.
    const bool fits = previewFitsDocument();
    if (previewStale || !fits) {
        if (fits)
            FOnizleme->Canvas().Draw(0, 0, Vodra());
        else
            FOnizleme = BitmapKopya(Vodra());
        update();
    } else if (!previewDirty.IsEmpty()) {
        FOnizleme->Canvas().CopyRect(previewDirty, Vodra().Canvas(), previewDirty);
    }
    SekilCiz(FOnizleme->Canvas(), FBas, FSon, CizimRengi(), DigerRenk());
    const TRect drawn = shapeBounds(FBas, FSon);
    invalidateImageRect(UnionRect(previewDirty, drawn));
    previewDirty = drawn;
    previewStale = false;
}

void TVodraTuval::markPreviewStale()
{
    if (FOnizleme)
        previewStale = true;
}

bool TVodraTuval::previewFitsDocument() const
{
    return FOnizleme && FOnizleme->Width() == Vodra().Width()
        && FOnizleme->Height() == Vodra().Height();
}

TRect TVodraTuval::shapeBounds(TPoint A, TPoint B) const
{
    const bool heads = dragTool == arCizgi && lineEndChoice != LineEnds::plain;
    const int reach = std::max(std::max(FKalinlik, 1) + 1, heads ? arrowHeadReach(FKalinlik) : 0);
    return IntersectRect(PointsRect(A, B).Inflated(reach), imageRect());
}

TPoint TVodraTuval::constrainShape(TPoint Q) const
{
    const int dx = Q.X - FBas.X;
    const int dy = Q.Y - FBas.Y;
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    const int m = std::max(ax, ay);
    if (dragTool == arCizgi) {
        if (ax < ay / 2)
            return TPoint { FBas.X, Q.Y };
        if (ay < ax / 2)
            return TPoint { Q.X, FBas.Y };
    }
    return TPoint { FBas.X + sign(dx) * m, FBas.Y + sign(dy) * m };
}

void TVodraTuval::rubberBandStep(TPoint P)
{
    const int w = Vodra().Width();
    const int h = Vodra().Height();
    const TRect old = document.selection();
    FSon = TPoint { std::clamp(P.X, 0, w), std::clamp(P.Y, 0, h) };
    const TPoint anchor { std::clamp(FBas.X, 0, w), std::clamp(FBas.Y, 0, h) };
    const TRect band = NoktalardanRect(anchor, FSon);
    document.setSelection(band);
    invalidateImageRect(old.Inflated(1));
    invalidateImageRect(band.Inflated(1));
}

// ---- release ----------------------------------------------------------------------------------

void TVodraTuval::MouseUp(TMouseButton, TShiftState, int, int)
{
    if (FSecimTasiniyor) {
        FSecimTasiniyor = false;
        Degisti();
        return;
    }
    if (!FBasili)
        return;
    FBasili = false;
    switch (kindOf(dragTool)) {
    case ToolKind::freehand:
        Degisti();
        break;
    case ToolKind::shape:
        FOnizleme.reset(); // first, so that nothing below can leave it behind
        writeInDrag(shapeBounds(FBas, FSon), [&](TBitmap& target) {
            SekilCiz(target.Canvas(), FBas, FSon, CizimRengi(), DigerRenk());
        });
        Degisti();
        break;
    case ToolKind::selection:
        update();
        break;
    case ToolKind::fill:
    case ToolKind::text:
    case ToolKind::picker:
        break; // these never begin a drag
    }
}

// ---- shapes -----------------------------------------------------------------------------------

void TVodraTuval::SekilCiz(TCanvas& Hedef, TPoint A, TPoint B, TColor c, TColor d)
{
    Hedef.Pen.Color = c;
    Hedef.Pen.Width = FKalinlik;
    Hedef.Pen.Style = psSolid;
    switch (FSekilKipi) {
    case skCerceve:
        Hedef.Brush.Style = bsClear;
        break;
    case skCerceveDolgu:
        Hedef.Brush.Style = bsSolid;
        Hedef.Brush.Color = d;
        break;
    case skDolgu:
        Hedef.Brush.Style = bsSolid;
        Hedef.Brush.Color = c;
        Hedef.Pen.Color = c;
        break;
    }
    // The drawing layer leaves out the right and bottom edges; both end points belong inside.
    const TRect R = PointsRect(A, B);
    switch (dragTool) {
    case arCizgi:
        if (lineEndChoice != LineEnds::plain) {
            drawArrowLine(Hedef, A, B, lineEndChoice == LineEnds::doubleArrow);
            break;
        }
        Hedef.MoveTo(A.X, A.Y);
        Hedef.LineTo(B.X, B.Y);
        Hedef.SetPixel(B.X, B.Y, c);
        break;
    case arDikdortgen:
        Hedef.Rectangle(R);
        break;
    case arElips:
        Hedef.Ellipse(R);
        break;
    case arYuvarlakDikdortgen:
        Hedef.RoundRect(R.Left, R.Top, R.Right, R.Bottom, 16, 16);
        break;
    default:
        break;
    }
    Hedef.Brush.Style = bsSolid;
}
