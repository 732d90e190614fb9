// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing layer the editor is written against: colours, points, rectangles, pens, brushes,
// fonts, bitmaps and canvases. Rectangles exclude their right and bottom edges everywhere.
//
// Which file implements what:
//   platform_colors.cpp          ColorToRGB, pixelWord (system colours from the palette)
//   platform_bitmap.cpp          TBitmap storage and pixel formats, the rectangle helpers
//   platform_canvas.cpp          TCanvas: pen, brush and shape operations, pixels, Draw, CopyRect
//   platform_raster.cpp          the span rasterizer every shape goes through (internal)
//   platform_raster_stretch.cpp  StretchDraw onto bitmaps and painters, direct image writes
//   platform_text.cpp            TextOut through QPainter, the font fallback
//   platform_memory.cpp          zeroed large blocks, physical memory (platform_memory.h)
//   platform_turns.cpp           mirrors and turns of 32-bit pixels in one pass (platform_turns.h)
#pragma once

#include "platform_error.h"
#include "platform_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <QImage>
#include <QString>

class QPainter;

namespace raster {
class SpanSink;
}

// $00BBGGRR, red in the low byte. Negative values ($FF0000nn) name system colour nn.
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;

// System colours, resolved from the application palette by ColorToRGB.
inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;

// Plain colours come back unchanged; system colours become their current RGB value.
TColor ColorToRGB(TColor color);
// ColorToRGB of the colour as the pixel word $FFRRGGBB (B, G, R, A in memory).
std::uint32_t pixelWord(TColor color);

inline constexpr int GetRValue(TColor c) { return c & 0xFF; }
inline constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
inline constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }
inline constexpr TColor RGBColor(int r, int g, int b) { return r | (g << 8) | (b << 16); }

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A point between pixel centres: pixel (x, y) covers [x, x + 1) x [y, y + 1), its centre is
// (x + 0.5, y + 0.5).
struct TPointF {
    double X = 0;
    double Y = 0;
};

struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    std::int32_t Width() const { return Right - Left; }
    std::int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(TPoint p) const
    {
        return Left <= p.X && p.X < Right && Top <= p.Y && p.Y < Bottom;
    }
    TRect Offset(int dx, int dy) const
    {
        return TRect { Left + dx, Top + dy, Right + dx, Bottom + dy };
    }
    // Wider by `by` pixels on every side.
    TRect Inflated(int by) const { return TRect { Left - by, Top - by, Right + by, Bottom + by }; }
    TRect Scaled(int factor) const
    {
        return TRect { Left * factor, Top * factor, Right * factor, Bottom * factor };
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Larger left/top, smaller right/bottom; (0, 0, 0, 0) when the two do not overlap.
TRect IntersectRect(const TRect& a, const TRect& b);
// The smallest rectangle holding both; an empty one adds nothing.
TRect UnionRect(const TRect& a, const TRect& b);
// The box of the two points' pixels, both ends included, corners in any order.
TRect PointsRect(TPoint a, TPoint b);

enum TPenStyle : std::uint8_t { psSolid, psDot };
enum TBrushStyle : std::uint8_t { bsSolid, bsClear };
enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t; // bit set of TFontStyle
enum TFontQuality : std::uint8_t { fqDefault, fqNonAntialiased }; // default: antialiased

struct TPen {
    TColor Color = clBlack;
    int Width = 1; // pixels; wider than 1 gives round ends
    TPenStyle Style = psSolid;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

struct TFont {
    QString Name = QStringLiteral("Tahoma");
    int Size = 8; // points
    TFontStyles Style = 0;
    TColor Color = clWindowText;
    TFontQuality Quality = fqDefault;
    void Assign(const TFont& other) { *this = other; }
    friend bool operator==(const TFont&, const TFont&) = default;
};

enum TPixelFormat : std::uint8_t { pf24bit, pf32bit };

inline constexpr int bytesPerPixel(TPixelFormat format) { return format == pf32bit ? 4 : 3; }

class TBitmap;

// A drawing surface: a bitmap's pixels, or a painter the widget layer or printer supplies.
// Pen, Brush and Font are the current drawing state, read by every operation.
class TCanvas {
public:
    explicit TCanvas(TBitmap& target);
    explicit TCanvas(QPainter& painter); // borrowed; drawn through as is
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;

    // Unscaled opaque copy of the graphic with its top-left at (X, Y); alpha ignored.
    void Draw(int X, int Y, const TBitmap& graphic);
    // One-to-one copy between equal-sized rectangles (clipped to both surfaces); rectangles of
    // different sizes stretch as StretchDraw does. A painter canvas cannot be a source.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    // Pixel replication, never blending: destination pixel d takes source pixel
    // floor(d * sourceSize / destSize), so an integer factor gives exact blocks (also in device
    // pixels on a painter with a device pixel ratio).
    void StretchDraw(const TRect& dest, const TBitmap& source, const TRect& sourceRect);
    // Brush colour over the rectangle; nothing with bsClear.
    void FillRect(const TRect& rect);
    void MoveTo(int X, int Y);
    // From the pen position to (X, Y), leaving out the end pixel, then the pen moves there.
    // Width 1 is a Bresenham line (psDot sets every other pixel); a wider pen paints discs of its
    // width along the segment (round ends, so a zero-length line leaves a round dot).
    void LineTo(int X, int Y);
    TPoint PenPos() const { return penPos; }
    void SetPixel(int X, int Y, TColor color);
    TColor GetPixel(int X, int Y) const; // TBitmap::PixelColor (bitmap canvases only)
    // Box shapes cover columns left..right-1 and rows top..bottom-1 (corners in any order): an
    // outline Pen.Width pixels thick inside the box, the rest brushed unless bsClear. psDot
    // applies to 1-pixel pens only.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int X1, int Y1, int X2, int Y2);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int X1, int Y1, int X2, int Y2, int W, int H); // corner ellipses W x H
    // Closed: interior by the even-odd rule with the brush (vertices on pixel centres), then
    // every edge as a LineTo with the pen.
    void Polygon(std::span<const TPoint> points);
    // Every pixel whose centre lies inside the triangle or on its edges, in the brush colour
    // (nothing with bsClear); vertices are taken to 1/256 pixel. A vertex on a pixel's centre
    // sets that pixel.
    void FillTriangle(TPointF A, TPointF B, TPointF C);
    // Antialiased text in Font (points at 96 dpi on bitmaps, the device's own dpi on painters),
    // top-left at (X, Y); bsSolid first fills the text's box with the brush colour. Returns the
    // area the text may touch, before clipping (empty when nothing is drawn).
    TRect TextOut(int X, int Y, const QString& text);

private:
    // Runs draw with a sink over this canvas's target, clipped to what the target can show.
    void withSink(const std::function<void(raster::SpanSink&)>& draw);
    TBitmap* bitmap = nullptr;
    QPainter* external = nullptr;
    TPoint penPos;
};

// Owns its pixels. pf32bit rows are B, G, R, A; pf24bit rows are B, G, R padded to 4 bytes.
// Row 0 is the top. Size 0 x 0 until SetSize.
class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    TPixelFormat PixelFormat() const { return format; }
    void SetPixelFormat(TPixelFormat f); // converts the pixels, keeping their colours
    // Resizes; the pixels are zeroed (black, alpha 0). Throws PlatformError when memory runs out.
    void SetSize(int W, int H);
    // As SetSize, but the pixels are left as they come, perhaps another bitmap's old ones: for a
    // caller that writes every pixel before anything reads one.
    void SetSizeForOverwrite(int W, int H);
    int Width() const { return width; }
    int Height() const { return height; }
    TRect BoundsRect() const { return TRect { 0, 0, width, height }; }
    std::uint8_t* ScanLine(int y) { return block.data() + std::ptrdiff_t(y) * stride; }
    const std::uint8_t* ScanLine(int y) const { return block.data() + std::ptrdiff_t(y) * stride; }
    std::ptrdiff_t BytesPerLine() const { return stride; }
    std::size_t ByteSize() const { return std::size_t(stride) * std::size_t(height); }
    // The colour at (X, Y), alpha dropped; clNone outside the bitmap.
    TColor PixelColor(int X, int Y) const;
    TCanvas& Canvas();
    bool Modified() const { return modified; }
    void SetModified(bool m) { modified = m; }

    // A QImage sharing this bitmap's pixels (Format_RGB32 or Format_BGR888); valid until the
    // next SetSize or SetPixelFormat. For the platform's own drawing and codecs.
    QImage view();
    QImage view() const;

private:
    void resize(int W, int H, BlockContents contents);
    ZeroedBlock block;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    TPixelFormat format = pf32bit;
    bool modified = false;
    std::unique_ptr<TCanvas> canvas;
};

// Row length in bytes for a format and width (4-byte aligned, as bitmap files store rows).
std::ptrdiff_t bytesPerLine(TPixelFormat format, int width);

// A 24-bit pixel (B, G, R in memory) as an opaque pixel word, and back without the alpha.
inline std::uint32_t wordFrom24(const std::uint8_t* p)
{
    return 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}
inline void storeWord24(std::uint8_t* p, std::uint32_t word)
{
    p[0] = std::uint8_t(word);
    p[1] = std::uint8_t(word >> 8);
    p[2] = std::uint8_t(word >> 16);
}
// The pixel word at p in a row of the given format (24-bit pixels come opaque).
inline std::uint32_t wordAt(const std::uint8_t* p, TPixelFormat format)
{
    if (format == pf24bit)
        return wordFrom24(p);
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// One row of pixels between the layouts: 24-bit to 32-bit sets alpha to 255; 32-bit to 24-bit
// drops it.
void rowTo32(const std::uint8_t* src, std::uint8_t* dst, int width);
void rowTo24(const std::uint8_t* src, std::uint8_t* dst, int width);
