// TCanvas on a bitmap: copies and fills run straight over the scan lines.
#include "platform_graphics.h"

#include <algorithm>
#include <cstring>

#include <QPainter>

namespace {

// Copies pixels and fills rectangles directly in a bitmap's scan lines. Draw and CopyRect clip to
// the bitmaps and pass the result to copyBlock, which does no bounds checks of its own; FillRect
// clips the same way and writes the brush colour that pixelWord packs as an opaque 0xFFRRGGBB
// word. On a canvas built over a painter there is no bitmap, so these three return without
// drawing.
std::uint32_t pixelWord(TColor color)
{
    const TColor c = ColorToRGB(color);
    return 0xFF000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8)
        | std::uint32_t(GetBValue(c));
}

TRect bitmapRect(const TBitmap& b) { return TRect { 0, 0, b.Width(), b.Height() }; }

// Copies a w x h block between bitmaps of any pixel format; both rectangles already clipped.
void copyBlock(const TBitmap& src, int sx, int sy, TBitmap& dst, int dx, int dy, int w, int h)
{
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* s = src.ScanLine(sy + row);
        std::uint8_t* d = dst.ScanLine(dy + row);
        // Whole words move between two 32-bit bitmaps, so the source alpha arrives unchanged and
        // nothing is blended.
        if (src.PixelFormat() == pf32bit && dst.PixelFormat() == pf32bit) {
            std::memmove(d + 4 * dx, s + 4 * sx, std::size_t(w) * 4);
            continue;
        }
        const int sb = src.PixelFormat() == pf32bit ? 4 : 3;
        const int db = dst.PixelFormat() == pf32bit ? 4 : 3;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* sp = s + std::ptrdiff_t(sx + x) * sb;
            std::uint8_t* dp = d + std::ptrdiff_t(dx + x) * db;
            dp[0] = sp[0];
            dp[1] = sp[1];
            dp[2] = sp[2];
            // Only a 24-bit source reaches this with a 32-bit target; it has no alpha to copy, so
            // the pixel becomes opaque.
            if (db == 4)
                dp[3] = 0xFF;
        }
    }
}

} // namespace

TCanvas::TCanvas(TBitmap& target)
    : bitmap(&target)
{
}

TCanvas::TCanvas(QPainter& painter)
    : external(&painter)
{
}

TCanvas::~TCanvas() = default;

void TCanvas::Draw(int X, int Y, const TBitmap& graphic)
{
    if (!bitmap)
        return;
    const TRect dest = IntersectRect(TRect { X, Y, X + graphic.Width(), Y + graphic.Height() },
        bitmapRect(*bitmap));
    if (dest.IsEmpty())
        return;
    // With X = -5 the clipped left edge is 0, so copying starts at source column 5.
    copyBlock(graphic, dest.Left - X, dest.Top - Y, *bitmap, dest.Left, dest.Top, dest.Width(),
        dest.Height());
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect)
{
    if (!bitmap || !source.bitmap)
        return;
    // Clip the source to its bitmap, then the destination to ours, keeping the two aligned.
    const int offX = dest.Left - sourceRect.Left;
    const int offY = dest.Top - sourceRect.Top;
    TRect s = IntersectRect(sourceRect, bitmapRect(*source.bitmap));
    // Pixels are never scaled: one offset maps source to destination. For a source spanning
    // columns -3 to 7 and a destination 10 to 20, offX is 13; clipping the source to 0..7 moves
    // the destination to 13..20, and d.Left - offX gives back column 0.
    TRect d = IntersectRect(TRect { s.Left + offX, s.Top + offY, s.Right + offX, s.Bottom + offY },
        IntersectRect(dest, bitmapRect(*bitmap)));
    if (s.IsEmpty() || d.IsEmpty())
        return;
    copyBlock(*source.bitmap, d.Left - offX, d.Top - offY, *bitmap, d.Left, d.Top, d.Width(),
        d.Height());
}

void TCanvas::FillRect(const TRect& rect)
{
    if (!bitmap)
        return;
    const TRect r = IntersectRect(rect, bitmapRect(*bitmap));
    if (r.IsEmpty())
        return;
    const std::uint32_t word = pixelWord(Brush.Color);
    for (int y = r.Top; y < r.Bottom; ++y) {
        std::uint8_t* row = bitmap->ScanLine(y);
        if (bitmap->PixelFormat() == pf32bit) {
            std::fill_n(reinterpret_cast<std::uint32_t*>(row) + r.Left, r.Width(), word);
        } else {
            for (int x = r.Left; x < r.Right; ++x) {
                // Bytes are stored blue, green, red, from the low end of the word; its alpha is
                // dropped.
                row[3 * x] = std::uint8_t(word);
                row[3 * x + 1] = std::uint8_t(word >> 8);
                row[3 * x + 2] = std::uint8_t(word >> 16);
            }
        }
    }
}
