// SPDX-License-Identifier: GPL-3.0-or-later
// Image operations: stateless pixel functions over 32-bit bitmaps (B, G, R, A bytes per pixel,
// row 0 at the top). They keep no state and never call back; the whole-picture ones (mirrors,
// turns, colours, resize) tell how far they have come through reportProgress
// (platform_progress.h), row by row.
// Ownership: a bitmap returned here is new and belongs to the caller; arguments are borrowed.
// Transforms, fill and resize first convert their argument to pf32bit; copies and PikselRengi
// leave its format alone. In-place operations set Modified as their last step.
// Arithmetic is exact: doubles without fused multiply-add, halves round to even.
#pragma once

#include "platform_graphics.h"

#include <cstdint>
#include <memory>

// clNone: what PikselRengi answers outside the image.
inline constexpr TColor RENK_YOK = 0x1FFFFFFF;

// Pixel word $AARRGGBB (bytes B, G, R, A in memory) of a colour, alpha 255; system colours
// resolved.
std::uint32_t BGRARenk(TColor Renk);

// New 32-bit bitmap of Gen x Yuk (each at least 1) filled with Renk, alpha 255.
std::unique_ptr<TBitmap> BosBitmap(int Gen, int Yuk, TColor Renk);

// Independent 32-bit copy; the source's pixel format is left alone.
std::unique_ptr<TBitmap> BitmapKopya(const TBitmap& Bmp);

// $00BBGGRR of pixel (X, Y), alpha dropped; RENK_YOK outside the image.
TColor PikselRengi(const TBitmap& Bmp, int X, int Y);

// Copy of Bolge clipped to the bitmap (not normalised); a 1 x 1 white bitmap when nothing is left.
std::unique_ptr<TBitmap> BolgeKopya(const TBitmap& Bmp, const TRect& Bolge);

// Mirror left to right, in place.
void YatayCevir(TBitmap& Bmp);
// Mirror top to bottom, in place.
void DikeyCevir(TBitmap& Bmp);
// Half turn, in place.
void Dondur180(TBitmap& Bmp);
// Quarter turn into a new H x W bitmap; Bmp is only converted to 32-bit, never marked modified.
std::unique_ptr<TBitmap> Dondur90(TBitmap& Bmp, bool SaatYonunde);
// Blue, green and red become 255 minus themselves; alpha unchanged.
void TersRenk(TBitmap& Bmp);
// Grey (77 R + 150 G + 29 B) >> 8 in all three channels; alpha unchanged.
void GriTonlama(TBitmap& Bmp);

// Paints the 4-connected region around (X, Y) whose channels each lie within Tolerans of the
// seed's with Renk (alpha 255). A seed outside the image, or Tolerans 0 with the seed already
// Renk, changes nothing and leaves Modified alone. Never recurses. Returns the smallest rectangle
// holding every pixel painted (empty when none was).
TRect DolguUygula(TBitmap& Bmp, int X, int Y, TColor Renk, int Tolerans);

// Bilinear resample to YeniGen x YeniYuk (each at least 1), pixel centres on pixel centres,
// alpha 255. Bmp is only converted to 32-bit.
std::unique_ptr<TBitmap> Boyutlandir(TBitmap& Bmp, int YeniGen, int YeniYuk);

// The reduced copy of Kaynak the reduced view shows: block (x, y) of Bolge, the Bolen x Bolen
// pixels from (x * Bolen, y * Bolen) on (cut at Kaynak's right and bottom edges), becomes one pixel
// of Hedef, Bolge's top-left block at Nokta: blue, green and red are each the rounded mean of the
// block's (halves to even), alpha 255. Blocks past Kaynak or Hedef are skipped. Bolen is clamped
// to 1..256; both bitmaps must be 32-bit. Hedef is marked modified.
void reduceBlocks(
    const TBitmap& Kaynak, int Bolen, const TRect& Bolge, TBitmap& Hedef, TPoint Nokta);

// ---- marking up a picture: arrows, hidden regions, the canvas's size -------------------------

// How the line tool ends its lines: plain, a head at the end point, or heads at both ends.
enum class LineEnds : std::uint8_t { plain, arrow, doubleArrow };

// A head's length along its line for a pen Kalinlik pixels wide: max(10, 4 x Kalinlik + 6).
int arrowHeadLength(int Kalinlik);
// How far from its end point a head reaches, in pixels, with a pixel to spare.
int arrowHeadReach(int Kalinlik);
// The line from A to B in Hedef's pen (colour and width) with a head at B, and at A too when
// headAtA. A head is a triangle filled in the pen's colour, its tip on the centre of the end
// pixel, arrowHeadLength long and its sides at 25 degrees to the line; the line itself stops at
// the head's base, so a wide pen's round end stays inside the head. A line of no length is its
// one pixel. The brush is left as it was.
void drawArrowLine(TCanvas& Hedef, TPoint A, TPoint B, bool headAtA);

// The block side that hides a selection of Gen x Yuk: max(8, ceil(min(Gen, Yuk) / 3)), a third
// of its shorter side, so that no letter of a text under it keeps its strokes apart.
int hidingBlockSide(int Gen, int Yuk);
// Hides Bolge of Bmp in square blocks of Kenar pixels counted from Bolge's top-left corner:
// each block becomes the rounded mean (halves to even) of its pixels inside Bolge and Bmp,
// alpha 255; the rest of Bmp stays. Converts Bmp to 32-bit; Modified is set when a pixel was in.
void hideBlocks(TBitmap& Bmp, const TRect& Bolge, int Kenar);

// Where the picture stays when the canvas changes size: column and row, each 0 (left, top),
// 1 (centre) or 2 (right, bottom).
struct CanvasAnchor {
    int column = 0;
    int row = 0;
};
// A new Gen x Yuk bitmap (each at least 1) holding Bmp unscaled at the anchor: the differences
// of the sizes, times the anchor's column (row) and halved toward zero, give Bmp's corner. What
// falls outside is cut; the new area is Renk.
std::unique_ptr<TBitmap> canvasResized(
    const TBitmap& Bmp, int Gen, int Yuk, CanvasAnchor anchor, TColor Renk);
