// SPDX-License-Identifier: GPL-3.0-or-later
// The tools' rows and the glyph painters they name. The glyphs are drawn at start-up with a few
// canvas operations: there are no image resources.
#include "u_vodra_arac.h"

#include <initializer_list>
#include <span>

namespace {

// Holds the table of tools and draws their button pictures. Each painter is a plain function on a
// canvas, and its row in ARACLAR points to it. AracSimgesiCiz clears the bitmap, sets pen and
// brush to a known ink state and then calls the painter by index, so a painter sets only what
// differs from that state. Two compile-time checks keep the table in index order and its keys
// distinct.
constexpr TColor MUREKKEP = 0x202020; // ink
constexpr TColor VURGU = 0x2E10C8; // accent
constexpr TColor SILGI_GOVDESI = 0xB4B4FF; // eraser body

void cizgi(TCanvas& C, int x1, int y1, int x2, int y2)
{
    C.MoveTo(x1, y1);
    C.LineTo(x2, y2);
}

// The span only views the braced list, whose array lives until the end of the calling statement,
// so the points must not be kept after Polygon returns.
void cokgen(TCanvas& C, std::initializer_list<TPoint> points)
{
    C.Polygon(std::span<const TPoint>(points.begin(), points.size()));
}

void kalem(TCanvas& C)
{
    C.Pen.Width = 2;
    cizgi(C, 5, 19, 17, 7);
    C.Pen.Width = 1;
    // The tip is filled with the ink brush the caller prepared; only the pen colour changes, and
    // not until the next line.
    cokgen(C, { { 4, 20 }, { 5, 17 }, { 7, 19 } });
    C.Pen.Color = VURGU;
    cizgi(C, 16, 6, 19, 9);
}

void firca(TCanvas& C)
{
    C.Pen.Width = 3;
    cizgi(C, 15, 9, 19, 5);
    C.Brush.Color = VURGU;
    C.Pen.Width = 1;
    C.Pen.Color = VURGU;
    C.Ellipse(5, 11, 15, 20);
}

void silgi(TCanvas& C)
{
    C.Brush.Color = SILGI_GOVDESI;
    cokgen(C, { { 4, 15 }, { 12, 7 }, { 20, 12 }, { 12, 20 } });
    C.Brush.Color = clWhite;
    // Painted over the body, so it must come second: 8,11 and 16,16 are the midpoints of two
    // opposite sides, which turns the lower left half white.
    cokgen(C, { { 4, 15 }, { 8, 11 }, { 16, 16 }, { 12, 20 } });
}

void cizgiAraci(TCanvas& C)
{
    C.Pen.Width = 2;
    cizgi(C, 4, 20, 20, 4);
}

void dikdortgen(TCanvas& C)
{
    C.Pen.Width = 2;
    // Without a clear brush the prepared ink brush would fill the shape solid.
    C.Brush.Style = bsClear;
    C.Rectangle(4, 6, 20, 18);
}

void elips(TCanvas& C)
{
    C.Pen.Width = 2;
    C.Brush.Style = bsClear;
    C.Ellipse(3, 6, 21, 18);
}

void yuvarlakDikdortgen(TCanvas& C)
{
    C.Pen.Width = 2;
    C.Brush.Style = bsClear;
    C.RoundRect(3, 6, 21, 18, 8, 8);
}

void dolgu(TCanvas& C)
{
    C.Brush.Color = clWhite;
    cokgen(C, { { 6, 10 }, { 12, 4 }, { 18, 10 }, { 12, 16 } });
    C.Brush.Color = VURGU;
    C.Pen.Color = VURGU;
    C.Ellipse(17, 13, 22, 20);
}

void metin(TCanvas& C)
{
    C.Font.Name = QStringLiteral("Arial");
    C.Font.Size = 13;
    C.Font.Style = fsBold;
    C.Font.Color = MUREKKEP;
    // The button keys out the exact background colour only: edges blended with fuchsia would
    // show as a magenta fringe.
    C.Font.Quality = fqNonAntialiased;
    C.Brush.Style = bsClear;
    C.TextOut(6, 2, QStringLiteral("A"));
}

void damlalik(TCanvas& C)
{
    C.Pen.Width = 2;
    cizgi(C, 5, 19, 14, 10);
    C.Pen.Width = 1;
    C.Brush.Color = MUREKKEP;
    C.Ellipse(13, 4, 21, 12);
}

void secim(TCanvas& C)
{
    C.Pen.Style = psDot;
    C.Brush.Style = bsClear;
    C.Rectangle(4, 5, 20, 19);
    C.Pen.Style = psSolid;
}

} // namespace

// clang-format off
constexpr std::array<ToolRow, ARAC_SAYISI> ARACLAR {{
    { arKalem,              ToolKind::freehand,  'P',  "Kalem",               kalem },
    { arFirca,              ToolKind::freehand,  'B',  "Fırça",               firca },
    { arSilgi,              ToolKind::freehand,  'E',  "Silgi",               silgi },
    { arCizgi,              ToolKind::shape,     'L',  "Çizgi",               cizgiAraci },
    { arDikdortgen,         ToolKind::shape,     'R',  "Dikdörtgen",          dikdortgen },
    { arElips,              ToolKind::shape,     'O',  "Elips",               elips },
    { arYuvarlakDikdortgen, ToolKind::shape,     '\0', "Yuvarlak dikdörtgen", yuvarlakDikdortgen },
    { arDolgu,              ToolKind::fill,      'F',  "Dolgu kovası",        dolgu },
    { arMetin,              ToolKind::text,      'T',  "Metin",               metin },
    { arDamlalik,           ToolKind::picker,    'I',  "Renk damlalığı",      damlalik },
    { arSecim,              ToolKind::selection, 'S',  "Seçim",               secim },
}};
// clang-format on

static_assert(
    [] {
        // Lookups use the tool's value as the index without searching. A forgotten last row would
        // be zero-filled, hold arKalem and fail here too.
        for (int i = 0; i < ARAC_SAYISI; ++i)
            if (ARACLAR[i].tool != i)
                return false;
        return true;
    }(),
    "ARACLAR is indexed by TArac");

static_assert(
    [] {
        // A key of '\0' means none and is skipped, so several tools may go without one.
        for (const ToolRow& a : ARACLAR)
            for (const ToolRow& b : ARACLAR)
                if (a.key && a.tool != b.tool && a.key == b.key)
                    return false;
        return true;
    }(),
    "no two tools share a key");

void AracSimgesiCiz(TBitmap& Bmp, int Arac)
{
    Bmp.SetSize(24, 24);
    TCanvas& C = Bmp.Canvas();
    C.Brush.Style = bsSolid;
    C.Brush.Color = clFuchsia;
    C.FillRect(TRect { 0, 0, 24, 24 });
    C.Pen.Color = MUREKKEP;
    C.Pen.Width = 1;
    C.Pen.Style = psSolid;
    C.Brush.Color = MUREKKEP;
    // Valid values are 0 to 10; the test comes before the lookup because Arac is a plain int.
    if (Arac >= 0 && Arac < ARAC_SAYISI)
        ARACLAR[Arac].glyph(C);
    // Some painters leave the brush clear, so it is made solid again for whoever draws on Bmp
    // next; colours and pen width stay as the painter left them.
    C.Brush.Style = bsSolid;
}
