// SPDX-License-Identifier: GPL-3.0-or-later
// TBitmap storage in zeroed blocks, the pixel formats, and the rectangle helpers.
#include "platform_graphics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Bytes for height rows of stride bytes, refusing sizes no allocation could hold.
std::size_t blockBytes(std::ptrdiff_t stride, int height)
{
    const std::size_t limit = std::numeric_limits<std::size_t>::max() / 2;
    // Dividing the limit keeps the test itself from wrapping, and a height of 0 skips the
    // division. Passing it means the product below cannot overflow.
    if (height > 0 && std::size_t(stride) > limit / std::size_t(height))
        throw OutOfMemory();
    return std::size_t(stride) * std::size_t(height);
}

} // namespace

void rowTo32(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t word = wordFrom24(src + std::ptrdiff_t(x) * 3);
        std::memcpy(dst + std::ptrdiff_t(x) * 4, &word, 4);
    }
}

void rowTo24(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    int x = 0;
    // Four pixels become three whole words.
    for (; x + 4 <= width; x += 4) {
        std::uint32_t in[4];
        std::memcpy(in, src + std::ptrdiff_t(x) * 4, 16);
        // The fourth byte of each pixel is dropped and the gap filled from the next pixel, low
        // byte first in memory. Pixels 0x00332211 and 0x00665544 give 0x44332211 as the first
        // word, and 0x6655 starts the second.
        const std::uint32_t out[3] = { (in[0] & 0xFFFFFFu) | (in[1] << 24),
            ((in[1] >> 8) & 0xFFFFu) | (in[2] << 16), ((in[2] >> 16) & 0xFFu) | (in[3] << 8) };
        std::memcpy(dst + std::ptrdiff_t(x) * 3, out, 12);
    }
    // The one to three pixels left over go singly, so nothing is written past width * 3 bytes.
    for (; x < width; ++x)
        std::memcpy(dst + std::ptrdiff_t(x) * 3, src + std::ptrdiff_t(x) * 4, 3);
}

TRect IntersectRect(const TRect& a, const TRect& b)
{
    TRect r { std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
        std::min(a.Bottom, b.Bottom) };
    // Rectangles that do not meet give crossed edges here, which callers must not see as negative
    // sizes.
    if (r.IsEmpty())
        return TRect {};
    return r;
}

TRect UnionRect(const TRect& a, const TRect& b)
{
    // An empty rectangle still has coordinates, and taking the minimum and maximum with them would
    // stretch the result towards it.
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return TRect { std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
        std::max(a.Bottom, b.Bottom) };
}

TRect PointsRect(TPoint a, TPoint b)
{
    // Right and bottom are exclusive, hence the + 1: points (3, 5) and (1, 5) give 1, 5, 4, 6, and
    // equal points give one pixel.
    return TRect { std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1,
        std::max(a.Y, b.Y) + 1 };
}

std::ptrdiff_t bytesPerLine(TPixelFormat format, int width)
{
    const std::ptrdiff_t bytes = std::ptrdiff_t(width) * bytesPerPixel(format);
    // Rounds up to a multiple of four bytes: five 24-bit pixels take 15 bytes and get a stride of
    // 16.
    return (bytes + 3) & ~std::ptrdiff_t(3);
}

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int W, int H) { resize(W, H, BlockContents::zeroed); }

void TBitmap::SetSizeForOverwrite(int W, int H) { resize(W, H, BlockContents::toOverwrite); }

void TBitmap::resize(int W, int H, BlockContents contents)
{
    W = std::max(W, 0);
    H = std::max(H, 0);
    const std::ptrdiff_t newStride = bytesPerLine(format, W);
    // The old pixels are not carried over. The size fields change only after this line, so an
    // OutOfMemory from blockBytes leaves the bitmap as it was.
    block = ZeroedBlock(blockBytes(newStride, H), contents);
    stride = newStride;
    width = W;
    height = H;
}

void TBitmap::SetPixelFormat(TPixelFormat f)
{
    if (f == format)
        return;
    const std::ptrdiff_t newStride = bytesPerLine(f, width);
    // Converted into a second block because ScanLine still reads the old one through the old
    // stride; both are in memory until the move below.
    ZeroedBlock fresh(blockBytes(newStride, height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = ScanLine(y);
        std::uint8_t* dst = fresh.data() + std::ptrdiff_t(y) * newStride;
        if (f == pf32bit)
            rowTo32(src, dst, width);
        else
            rowTo24(src, dst, width);
    }
    block = std::move(fresh);
    stride = newStride;
    format = f;
}

TColor TBitmap::PixelColor(int X, int Y) const
{
    if (X < 0 || Y < 0 || X >= width || Y >= height)
        return clNone;
    // Read by the actual layout so a 24-bit bitmap cannot make us read past its row.
    const std::uint8_t* p = ScanLine(Y) + std::ptrdiff_t(X) * bytesPerPixel(format);
    return RGBColor(p[2], p[1], p[0]);
}

TCanvas& TBitmap::Canvas()
{
    // Made on first use and then kept, so pen, brush and pen position last between calls.
    if (!canvas)
        canvas = std::make_unique<TCanvas>(*this);
    return *canvas;
}

QImage TBitmap::view()
{
    if (!block.data())
        return QImage();
    // The QImage borrows the block without copying, so it must not be used after a resize, a
    // format change or the bitmap's end.
    return QImage(block.data(), width, height, stride,
        format == pf32bit ? QImage::Format_RGB32 : QImage::Format_BGR888);
}

QImage TBitmap::view() const
{
    if (!block.data())
        return QImage();
    // The const pointer makes Qt treat the pixels as read-only: a write to this image detaches it
    // into a copy.
    return QImage(static_cast<const uchar*>(block.data()), width, height, stride,
        format == pf32bit ? QImage::Format_RGB32 : QImage::Format_BGR888);
}
