// SPDX-License-Identifier: GPL-3.0-or-later
// Arrowheads for the line tool: the head's triangle, worked out in doubles from the line's
// direction and filled by the drawing layer's own rasterizer.
#include "u_vodra_islem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double halfAngle = 25 * std::numbers::pi / 180;

struct Head {
    TPointF tip, left, right;
    TPoint base; // the pixel on the line where the head's base crosses it
};

// The head at `tip` of a line coming from `from` (the two differ).
Head headAt(TPoint from, TPoint tip, int width)
{
    const double dx = double(tip.X) - from.X, dy = double(tip.Y) - from.Y;
    const double length = std::hypot(dx, dy);
    const double ux = dx / length, uy = dy / length;
    const double L = arrowHeadLength(width);
    const double h = L * std::tan(halfAngle); // half the base
    const TPointF t { tip.X + 0.5, tip.Y + 0.5 };
    const TPointF centre { t.X - L * ux, t.Y - L * uy };
    return Head { t, TPointF { centre.X - h * uy, centre.Y + h * ux },
        TPointF { centre.X + h * uy, centre.Y - h * ux },
        TPoint { tip.X - int(std::nearbyint(L * ux)), tip.Y - int(std::nearbyint(L * uy)) } };
}

} // namespace

int arrowHeadLength(int Kalinlik) { return std::max(10, 4 * std::max(Kalinlik, 1) + 6); }

int arrowHeadReach(int Kalinlik)
{
    return int(std::ceil(arrowHeadLength(Kalinlik) / std::cos(halfAngle))) + 2;
}

void drawArrowLine(TCanvas& Hedef, TPoint A, TPoint B, bool headAtA)
{
    const TColor color = Hedef.Pen.Color;
    if (A == B) {
        Hedef.SetPixel(B.X, B.Y, color);
        return;
    }
    const Head end = headAt(A, B, Hedef.Pen.Width);
    const Head start = headAt(B, A, Hedef.Pen.Width);
    const TPoint from = headAtA ? start.base : A;
    // Heads longer than the line leave no line between them.
    const std::int64_t along = std::int64_t(end.base.X - from.X) * (B.X - A.X)
        + std::int64_t(end.base.Y - from.Y) * (B.Y - A.Y);
    if (along > 0) {
        Hedef.MoveTo(from.X, from.Y);
        Hedef.LineTo(end.base.X, end.base.Y);
        Hedef.SetPixel(end.base.X, end.base.Y, color);
    }
    const TBrush brush = Hedef.Brush;
    Hedef.Brush = TBrush { color, bsSolid };
    Hedef.FillTriangle(end.tip, end.left, end.right);
    if (headAtA)
        Hedef.FillTriangle(start.tip, start.left, start.right);
    Hedef.Brush = brush;
}
