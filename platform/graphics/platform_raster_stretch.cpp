// SPDX-License-Identifier: GPL-3.0-or-later
// StretchDraw by pixel replication. Every destination pixel takes the source pixel
// floor(offset * sourceSize / destSize), so an integer factor gives exact blocks. On a raster
// painter the blocks are laid out in device pixels by our own loop: Qt's nearest-neighbour scaler
// steps in 16.16 fixed point and drifts by a pixel across wide areas. The loop writes straight
// into the painter's image when it can, else into small tiles blitted unscaled; either way each
// source pixel's word is stored as a run and each block row is built once, then copied.
#include "platform_graphics.h"
#include "platform_raster_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <QPaintEngine>
#include <QPainter>

#include <emmintrin.h>

namespace {

using i64 = std::int64_t;
using i128 = __int128;

// Sizes of rectangles that may span the whole coordinate range.
i64 width(const TRect& r) { return i64(r.Right) - r.Left; }
i64 height(const TRect& r) { return i64(r.Bottom) - r.Top; }

QRectF rectF(const TRect& r) { return QRectF(r.Left, r.Top, double(width(r)), double(height(r))); }

std::uint32_t sourceWord(const TBitmap& src, int x, int y)
{
    const std::uint8_t* row = src.ScanLine(y);
    if (src.PixelFormat() == pf32bit)
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    return wordFrom24(row + std::ptrdiff_t(x) * 3);
}

void storeWord(TBitmap& dst, int x, std::uint8_t* row, std::uint32_t word)
{
    if (dst.PixelFormat() == pf32bit) {
        reinterpret_cast<std::uint32_t*>(row)[x] = word;
        return;
    }
    storeWord24(row + std::ptrdiff_t(x) * 3, word);
}

// Device-pixel area the painter can still change.
QRect deviceArea(QPainter& painter)
{
    const QPaintDevice* device = painter.paintEngine()->paintDevice();
    QRect area(0, 0, device->width(), device->height());
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty())
        area &= system.boundingRect();
    if (painter.hasClipping())
        area &= painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect();
    return area;
}

// One axis of a stretch: destLen destination pixels (device pixels on a painter) from destStart
// show source pixels [srcStart, srcStart + srcLen) of a source limit pixels long.
struct Axis {
    i64 destStart, destLen, srcStart, srcLen, limit;
};

// Destination pixels [d, d + count) along an axis, all showing source pixel `source`.
struct Run {
    int source;
    int count;
};

// The runs over destination [from, to) that show pixels inside the source. from moves to the
// first pixel of the first run kept (the map is monotonic, so the pixels off the source lie at
// the two ends). Steps quotient and remainder instead of dividing for every pixel.
std::vector<Run> runsOf(const Axis& a, i64& from, i64 to)
{
    std::vector<Run> runs;
    const i128 start = i128(from - a.destStart) * a.srcLen;
    i64 q = i64(start / a.destLen), r = i64(start % a.destLen);
    const i64 qStep = a.srcLen / a.destLen, rStep = a.srcLen % a.destLen;
    for (i64 d = from; d < to; ++d) {
        const i64 s = a.srcStart + q;
        if (s < 0)
            ++from;
        else if (s >= a.limit)
            break;
        else if (!runs.empty() && runs.back().source == s)
            ++runs.back().count;
        else
            runs.push_back(Run { int(s), 1 });
        q += qStep;
        r += rStep;
        if (r >= a.destLen) {
            r -= a.destLen;
            ++q;
        }
    }
    return runs;
}

// Destination pixels the runs cover.
i64 covered(const std::vector<Run>& runs)
{
    i64 n = 0;
    for (const Run& r : runs)
        n += r.count;
    return n;
}

void stretchOntoBitmap(TBitmap& dst, const TRect& dest, const TBitmap& src, const TRect& sr)
{
    const TRect vis = IntersectRect(dest, dst.BoundsRect());
    if (vis.IsEmpty())
        return;
    i64 x0 = vis.Left, y = vis.Top;
    const std::vector<Run> cols
        = runsOf(Axis { dest.Left, width(dest), sr.Left, width(sr), src.Width() }, x0, vis.Right);
    const std::vector<Run> rows
        = runsOf(Axis { dest.Top, height(dest), sr.Top, height(sr), src.Height() }, y, vis.Bottom);
    const std::ptrdiff_t bytes = bytesPerPixel(dst.PixelFormat());
    const std::size_t rowBytes = std::size_t(covered(cols) * bytes);
    for (const Run& r : rows) {
        std::uint8_t* row = dst.ScanLine(int(y));
        int x = int(x0);
        for (const Run& c : cols) {
            for (int k = 0; k < c.count; ++k)
                storeWord(dst, x++, row, sourceWord(src, c.source, r.source));
        }
        for (int k = 1; k < r.count; ++k)
            std::memcpy(dst.ScanLine(int(y) + k) + x0 * bytes, row + x0 * bytes, rowBytes);
        y += r.count;
    }
}

// Consecutive source pixels, each repeated the same number of times: at an integer zoom a whole
// row is one segment, plus the cut blocks at its two ends.
struct Segment {
    int source;
    int pixels;
    int repeat;
};

std::vector<Segment> segmentsOf(const std::vector<Run>& runs)
{
    std::vector<Segment> segments;
    for (const Run& r : runs) {
        if (!segments.empty()) {
            Segment& last = segments.back();
            if (last.repeat == r.count && last.source + last.pixels == r.source) {
                ++last.pixels;
                continue;
            }
        }
        segments.push_back(Segment { r.source, 1, r.count });
    }
    return segments;
}

constexpr std::uint32_t opaque = 0xFF000000u;

// n source words, each stored `repeat` times with alpha set.
void replicate(const std::uint32_t* src, int n, int repeat, std::uint32_t* out)
{
    if (repeat == 1) {
        for (int i = 0; i < n; ++i)
            out[i] = src[i] | opaque;
        return;
    }
    const __m128i alpha = _mm_set1_epi32(int(opaque));
    int i = 0;
    if (repeat == 2) {
        for (; i + 4 <= n; i += 4) {
            const __m128i v
                = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), alpha);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi32(v, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 4), _mm_unpackhi_epi32(v, v));
        }
        for (; i < n; ++i)
            out[2 * i] = out[2 * i + 1] = src[i] | opaque;
        return;
    }
    // Whole 4-word stores; a block's last store spills at most 3 words into the next block, which
    // is written after it. The last block is written exactly.
    for (; i + 1 < n; ++i) {
        const __m128i v = _mm_set1_epi32(int(src[i] | opaque));
        std::uint32_t* block = out + std::ptrdiff_t(i) * repeat;
        for (int k = 0; k < repeat; k += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), v);
    }
    if (n > 0)
        std::fill_n(out + std::ptrdiff_t(n - 1) * repeat, repeat, src[n - 1] | opaque);
}

// Source row y from column `from` on as 32-bit words (a 24-bit row is converted into scratch).
const std::uint32_t* sourceRow(
    const TBitmap& src, int y, int from, int to, std::vector<std::uint32_t>& scratch)
{
    if (src.PixelFormat() == pf32bit)
        return reinterpret_cast<const std::uint32_t*>(src.ScanLine(y)) + from;
    scratch.resize(std::size_t(to - from));
    rowTo32(src.ScanLine(y) + std::ptrdiff_t(from) * 3,
        reinterpret_cast<std::uint8_t*>(scratch.data()), to - from);
    return scratch.data();
}

// Lays out the blocks of the given columns and rows from out on, rows `stride` words apart.
void paintBlocks(const TBitmap& src, const std::vector<Segment>& cols, const std::vector<Run>& rows,
    std::uint32_t* out, std::ptrdiff_t stride)
{
    const int first = cols.front().source;
    const int last = cols.back().source + cols.back().pixels;
    std::size_t width = 0;
    for (const Segment& s : cols)
        width += std::size_t(s.pixels) * std::size_t(s.repeat);
    std::vector<std::uint32_t> scratch;
    const std::ptrdiff_t bytes = bytesPerPixel(src.PixelFormat());
    for (const Run& r : rows) {
        if (r.source + 1 < src.Height()) { // let the next source row stream in meanwhile
            const std::uint8_t* next = src.ScanLine(r.source + 1);
            for (std::ptrdiff_t b = first * bytes; b < last * bytes; b += 64)
                __builtin_prefetch(next + b);
        }
        const std::uint32_t* row = sourceRow(src, r.source, first, last, scratch);
        std::uint32_t* o = out;
        for (const Segment& s : cols) {
            replicate(row + (s.source - first), s.pixels, s.repeat, o);
            o += std::ptrdiff_t(s.pixels) * s.repeat;
        }
        for (int k = 1; k < r.count; ++k)
            std::memcpy(out + k * stride, out, width * 4);
        out += r.count * stride;
    }
}

// Device extent [x0, x1) x [y0, y1) of the stretch.
struct Extent {
    i64 x0, y0, x1, y1;
};

void stretchIntoImage(
    const DirectImage& image, const Axis& ax, const Axis& ay, const TBitmap& src, Extent e)
{
    for (const QRect& c : image.clip) {
        i64 x0 = std::max<i64>(e.x0, c.left()), y0 = std::max<i64>(e.y0, c.top());
        const i64 x1 = std::min<i64>(e.x1, i64(c.right()) + 1);
        const i64 y1 = std::min<i64>(e.y1, i64(c.bottom()) + 1);
        if (x0 >= x1 || y0 >= y1)
            continue;
        const std::vector<Run> cols = runsOf(ax, x0, x1);
        const std::vector<Run> rows = runsOf(ay, y0, y1);
        if (cols.empty() || rows.empty())
            continue;
        paintBlocks(src, segmentsOf(cols), rows, image.bits + y0 * image.stride + x0, image.stride);
    }
}

// Strips of about 256 KB stay in the processor's cache between being filled and blitted.
constexpr i64 tileWords = 1 << 16;

void stretchThroughTiles(
    QPainter& painter, const Axis& ax, const Axis& ay, const TBitmap& src, Extent e)
{
    const std::vector<Run> cols = runsOf(ax, e.x0, e.x1);
    const std::vector<Run> rows = runsOf(ay, e.y0, e.y1);
    if (cols.empty() || rows.empty())
        return;
    const i64 w = covered(cols);
    const i64 y1 = e.y0 + covered(rows);
    const std::vector<Segment> segments = segmentsOf(cols);
    const i64 stripRows = std::clamp<i64>(tileWords / w, 1, y1 - e.y0);
    static std::vector<std::uint32_t> tile; // kept between paints
    tile.resize(std::max<std::size_t>(tile.size(), std::size_t(w * stripRows)));
    painter.save();
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (i64 top = e.y0; top < y1; top += stripRows) {
        i64 from = top;
        const i64 count = std::min(stripRows, y1 - top);
        paintBlocks(src, segments, runsOf(ay, from, top + count), tile.data(), w);
        const QImage strip(reinterpret_cast<const uchar*>(tile.data()), int(w), int(count),
            int(w * 4), QImage::Format_RGB32);
        painter.drawImage(QPoint(int(e.x0), int(top)), strip);
    }
    painter.restore();
}

void stretchOntoPainter(QPainter& painter, const TRect& dest, const TBitmap& src, const TRect& sr)
{
    QPaintEngine* engine = painter.paintEngine();
    const QTransform toDevice = painter.deviceTransform();
    const bool exactPath = engine && engine->paintDevice() && engine->type() == QPaintEngine::Raster
        && toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0;
    if (!exactPath) { // printers and other vector devices scale the image themselves
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rectF(dest), src.view(), rectF(sr));
        painter.restore();
        return;
    }
    const QRectF mapped = toDevice.mapRect(rectF(dest));
    const i64 dl = std::llround(mapped.left()), dt = std::llround(mapped.top());
    const i64 dw = std::llround(mapped.right()) - dl, dh = std::llround(mapped.bottom()) - dt;
    if (dw <= 0 || dh <= 0)
        return;
    const Axis ax { dl, dw, sr.Left, width(sr), src.Width() };
    const Axis ay { dt, dh, sr.Top, height(sr), src.Height() };
    if (const std::optional<DirectImage> image = directImage(painter)) {
        stretchIntoImage(*image, ax, ay, src, Extent { dl, dt, dl + dw, dt + dh });
        return;
    }
    const QRect area = deviceArea(painter);
    const Extent e { std::max<i64>(dl, area.left()), std::max<i64>(dt, area.top()),
        std::min<i64>(dl + dw, i64(area.right()) + 1),
        std::min<i64>(dt + dh, i64(area.bottom()) + 1) };
    if (e.x0 < e.x1 && e.y0 < e.y1)
        stretchThroughTiles(painter, ax, ay, src, e);
}

} // namespace

void TCanvas::StretchDraw(const TRect& dest, const TBitmap& source, const TRect& sourceRect)
{
    if (dest.IsEmpty() || sourceRect.IsEmpty() || source.Width() <= 0 || source.Height() <= 0)
        return;
    if (external) {
        stretchOntoPainter(*external, dest, source, sourceRect);
        return;
    }
    if (!bitmap)
        return;
    if (bitmap != &source) {
        stretchOntoBitmap(*bitmap, dest, source, sourceRect);
        return;
    }
    // Drawing a bitmap onto itself: take the source pixels aside first.
    TBitmap copy;
    copy.SetPixelFormat(source.PixelFormat());
    copy.SetSize(source.Width(), source.Height());
    copy.Canvas().Draw(0, 0, source);
    stretchOntoBitmap(*bitmap, dest, copy, sourceRect);
}
