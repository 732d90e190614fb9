// StretchDraw by pixel replication. Every destination pixel takes the source pixel
// floor(offset * sourceSize / destSize), so an integer factor gives exact blocks. On a raster
// painter the blocks are laid out in device pixels by our own loop and blitted unscaled: Qt's
// nearest-neighbour scaler steps in 16.16 fixed point and drifts by a pixel across wide areas.
#include "platform_graphics.h"
#include "platform_raster_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <QPaintEngine>
#include <QPainter>

namespace {

using i64 = std::int64_t;

// Sizes of rectangles that may span the whole coordinate range.
i64 width(const TRect& r) { return i64(r.Right) - r.Left; }
i64 height(const TRect& r) { return i64(r.Bottom) - r.Top; }

QRectF rectF(const TRect& r) { return QRectF(r.Left, r.Top, double(width(r)), double(height(r))); }

// Source index of each destination pixel in [from, to) for a destination run of destLen pixels
// from destStart showing source [srcStart, srcStart + srcLen); -1 where that falls outside
// [0, srcLimit).
std::vector<int> axisMap(
    i64 destStart, i64 destLen, i64 srcStart, i64 srcLen, i64 srcLimit, i64 from, i64 to)
{
    std::vector<int> map;
    map.reserve(std::size_t(std::max<i64>(to - from, 0)));
    for (i64 d = from; d < to; ++d) {
        const i64 s = srcStart + i64((__int128(d - destStart) * srcLen) / destLen);
        map.push_back(s >= 0 && s < srcLimit ? int(s) : -1);
    }
    return map;
}

// The stretch of map holding valid indices (the map is monotonic, so they are contiguous).
std::pair<int, int> validRange(const std::vector<int>& map)
{
    const auto first = std::find_if(map.begin(), map.end(), [](int s) { return s >= 0; });
    const auto last = std::find_if(first, map.end(), [](int s) { return s < 0; });
    return { int(first - map.begin()), int(last - map.begin()) };
}

std::uint32_t sourceWord(const TBitmap& src, int x, int y)
{
    const std::uint8_t* row = src.ScanLine(y);
    if (src.PixelFormat() == pf32bit)
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    const std::uint8_t* p = row + std::ptrdiff_t(x) * 3;
    return 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

void storeWord(TBitmap& dst, int x, std::uint8_t* row, std::uint32_t word)
{
    if (dst.PixelFormat() == pf32bit) {
        reinterpret_cast<std::uint32_t*>(row)[x] = word;
        return;
    }
    std::uint8_t* p = row + std::ptrdiff_t(x) * 3;
    p[0] = std::uint8_t(word);
    p[1] = std::uint8_t(word >> 8);
    p[2] = std::uint8_t(word >> 16);
}

void stretchOntoBitmap(TBitmap& dst, const TRect& dest, const TBitmap& src, const TRect& sr)
{
    const TRect vis = IntersectRect(dest, TRect { 0, 0, dst.Width(), dst.Height() });
    if (vis.IsEmpty())
        return;
    const std::vector<int> cols
        = axisMap(dest.Left, width(dest), sr.Left, width(sr), src.Width(), vis.Left, vis.Right);
    const std::vector<int> rows
        = axisMap(dest.Top, height(dest), sr.Top, height(sr), src.Height(), vis.Top, vis.Bottom);
    const auto [c0, c1] = validRange(cols);
    const int bytes = dst.PixelFormat() == pf32bit ? 4 : 3;
    int lastSource = -1;
    std::uint8_t* lastRow = nullptr;
    for (int k = 0; k < int(rows.size()); ++k) {
        const int sy = rows[std::size_t(k)];
        if (sy < 0)
            continue;
        std::uint8_t* row = dst.ScanLine(vis.Top + k);
        std::uint8_t* first = row + std::ptrdiff_t(vis.Left + c0) * bytes;
        if (sy == lastSource) {
            std::memcpy(first, lastRow + std::ptrdiff_t(vis.Left + c0) * bytes,
                std::size_t(c1 - c0) * bytes);
            continue;
        }
        for (int c = c0; c < c1; ++c)
            storeWord(dst, vis.Left + c, row, sourceWord(src, cols[std::size_t(c)], sy));
        lastSource = sy;
        lastRow = row;
    }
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

// Fills tile rows with replicated source pixels and blits them at device pixels.
void blitReplicated(QPainter& painter, const TBitmap& src, const QRect& area,
    const std::vector<int>& cols, const std::vector<int>& rows)
{
    const int w = area.width();
    const bool oneToOne = cols.back() - cols.front() == w - 1; // no repeated columns
    const int stripRows = std::clamp((1 << 20) / std::max(w, 1), 1, area.height());
    static QImage tile; // kept between paints; about a megapixel whatever the area's shape
    if (tile.width() < w || tile.height() < stripRows)
        tile = QImage(w, stripRows, QImage::Format_RGB32);
    painter.save();
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int top = 0; top < area.height(); top += stripRows) {
        const int count = std::min(stripRows, area.height() - top);
        for (int k = 0; k < count; ++k) {
            auto* line = reinterpret_cast<std::uint32_t*>(tile.scanLine(k));
            const int sy = rows[std::size_t(top + k)];
            if (k > 0 && sy == rows[std::size_t(top + k - 1)]) {
                std::memcpy(line, tile.constScanLine(k - 1), std::size_t(w) * 4);
                continue;
            }
            if (oneToOne && src.PixelFormat() == pf32bit) {
                const auto* from
                    = reinterpret_cast<const std::uint32_t*>(src.ScanLine(sy)) + cols[0];
                for (int c = 0; c < w; ++c)
                    line[c] = 0xFF000000u | from[c];
                continue;
            }
            for (int c = 0; c < w; ++c)
                line[c] = 0xFF000000u | sourceWord(src, cols[std::size_t(c)], sy);
        }
        painter.drawImage(QPoint(area.left(), area.top() + top), tile, QRect(0, 0, w, count));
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
    const QRect area = deviceArea(painter);
    const i64 x0 = std::max<i64>(dl, area.left()),
              x1 = std::min<i64>(dl + dw, i64(area.right()) + 1);
    const i64 y0 = std::max<i64>(dt, area.top()),
              y1 = std::min<i64>(dt + dh, i64(area.bottom()) + 1);
    if (x0 >= x1 || y0 >= y1)
        return;
    std::vector<int> cols = axisMap(dl, dw, sr.Left, width(sr), src.Width(), x0, x1);
    std::vector<int> rows = axisMap(dt, dh, sr.Top, height(sr), src.Height(), y0, y1);
    const auto [c0, c1] = validRange(cols);
    const auto [r0, r1] = validRange(rows);
    if (c0 >= c1 || r0 >= r1)
        return;
    cols = std::vector<int>(cols.begin() + c0, cols.begin() + c1);
    rows = std::vector<int>(rows.begin() + r0, rows.begin() + r1);
    blitReplicated(painter, src, QRect(int(x0) + c0, int(y0) + r0, c1 - c0, r1 - r0), cols, rows);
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
