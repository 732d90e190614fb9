// SPDX-License-Identifier: GPL-3.0-or-later
// TCanvas: copies and fills run straight over the scan lines; lines and shapes come from our
// rasterizer, whose blocks land in the bitmap's words, in the words of the image under a borrowed
// painter when that gives the painter's own result, or else in the painter as fillRect.
#include "platform_graphics.h"
#include "platform_raster.h"
#include "platform_raster_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <QPaintEngine>
#include <QPainter>

namespace {

// Copies a w x h block between bitmaps of any pixel format; both rectangles already clipped.
// Overlapping blocks of one bitmap are safe: rows run away from the overlap.
void copyBlock(const TBitmap& src, int sx, int sy, TBitmap& dst, int dx, int dy, int w, int h)
{
    // Moving a block down within one bitmap would overwrite source rows before they are read, so
    // it starts from the last row. Moving by one row from the top, for instance, would write row 0
    // over row 1 and then copy that on downwards.
    const bool upward = &src == &dst && dy > sy;
    const int sb = bytesPerPixel(src.PixelFormat());
    const int db = bytesPerPixel(dst.PixelFormat());
    for (int k = 0; k < h; ++k) {
        const int row = upward ? h - 1 - k : k;
        const std::uint8_t* s = src.ScanLine(sy + row);
        std::uint8_t* d = dst.ScanLine(dy + row);
        if (sb == db) {
            // memmove, since source and destination may overlap within the same row when a block
            // moves sideways.
            std::memmove(
                d + std::ptrdiff_t(dx) * db, s + std::ptrdiff_t(sx) * sb, std::size_t(w) * sb);
            continue;
        }
        if (db == 4)
            rowTo32(s + std::ptrdiff_t(sx) * 3, d + std::ptrdiff_t(dx) * 4, w);
        else
            rowTo24(s + std::ptrdiff_t(sx) * 4, d + std::ptrdiff_t(dx) * 3, w);
    }
}

// The clip box is the whole bitmap, so fillClipped can index rows and columns without checking
// them again.
class BitmapSink : public raster::SpanSink {
public:
    explicit BitmapSink(TBitmap& target)
        : SpanSink(raster::Box { 0, 0, target.Width(), target.Height() })
        , bitmap(target)
    {
    }

protected:
    void fillClipped(int x0, int y0, int x1, int y1, std::uint32_t word) override
    {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* row = bitmap.ScanLine(y);
            if (bitmap.PixelFormat() == pf32bit) {
                std::fill_n(reinterpret_cast<std::uint32_t*>(row) + x0, x1 - x0, word);
                continue;
            }
            for (int x = x0; x < x1; ++x)
                storeWord24(row + std::ptrdiff_t(x) * 3, word);
        }
    }

private:
    TBitmap& bitmap;
};

// The fallback for painters directImage refuses. Blocks stay in logical coordinates and the
// painter applies its own transform and clip, so the bounds here only need to be roughly right,
// never too small.
class PainterSink : public raster::SpanSink {
public:
    explicit PainterSink(QPainter& target)
        : SpanSink(painterBounds(target))
        , painter(target)
    {
    }

protected:
    void fillClipped(int x0, int y0, int x1, int y1, std::uint32_t word) override
    {
        // fromRgb ignores the alpha byte and makes the colour opaque.
        painter.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), QColor::fromRgb(word));
    }

private:
    QPainter& painter;
};

// Writes the painter's image words itself: a grid line is then one store per row instead of a
// span handed through the paint engine.
class DirectSink : public raster::SpanSink {
public:
    // The bounds are logical and only coarse; fillDirect does the exact cut against the clip
    // region. The DirectImage is held by reference and must outlive the sink.
    DirectSink(const raster::Box& bounds, const DirectImage& target)
        : SpanSink(bounds)
        , image(target)
    {
    }

protected:
    void fillClipped(int x0, int y0, int x1, int y1, std::uint32_t word) override
    {
        // A 64-bit scale keeps the products from overflowing. At scale 8 and offset 3, logical
        // column 2 becomes device columns 19 up to but not including 27.
        const std::int64_t s = image.scale;
        fillDirect(image, x0 * s + image.offset.x(), y0 * s + image.offset.y(),
            x1 * s + image.offset.x(), y1 * s + image.offset.y(), word);
    }

private:
    const DirectImage& image;
};

// The size limit makes the later conversion to int exact.
bool integral(qreal v) { return v == std::floor(v) && std::abs(v) < qreal(1 << 30); }

// The image rectangle that logical rectangle r covers, cut to bounds (no overflow on far-off r).
QRect deviceRect(const QRect& r, int scale, QPoint offset, const QRect& bounds)
{
    const auto map = [scale](std::int64_t v, int off) { return v * scale + off; };
    // Edges are half-open here while QRect's right() and bottom() are inclusive, hence left +
    // width and the + 1 on bounds. Clamping to bounds happens in 64 bits, before the casts back to
    // int.
    const std::int64_t l = std::max<std::int64_t>(map(r.left(), offset.x()), bounds.left());
    const std::int64_t t = std::max<std::int64_t>(map(r.top(), offset.y()), bounds.top());
    const std::int64_t rr = std::min<std::int64_t>(
        map(std::int64_t(r.left()) + r.width(), offset.x()), std::int64_t(bounds.right()) + 1);
    const std::int64_t b = std::min<std::int64_t>(
        map(std::int64_t(r.top()) + r.height(), offset.y()), std::int64_t(bounds.bottom()) + 1);
    if (rr <= l || b <= t)
        return QRect();
    return QRect(int(l), int(t), int(rr - l), int(b - t));
}

raster::Point toPoint(int x, int y) { return raster::Point { x, y }; }

// Far beyond any bitmap or screen; keeps the conversion in range.
constexpr double farSub = double(std::int64_t(1) << 50);

std::int64_t toSub(double v)
{
    // Rounding a NaN or an infinity has no usable result, so those become 0; other values are
    // clamped before the conversion. 1.5 becomes 384, the centre of pixel 1.
    return std::isfinite(v) ? std::llround(std::clamp(v * raster::subPixels, -farSub, farSub)) : 0;
}

raster::SubPoint toSubPoint(TPointF p) { return raster::SubPoint { toSub(p.X), toSub(p.Y) }; }

} // namespace

// Works in device pixels first, cutting the device area by the system clip and the painter's clip,
// then maps the result back to logical coordinates.
raster::Box painterBounds(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || !engine->paintDevice())
        return raster::Box {};
    const QPaintDevice* device = engine->paintDevice();
    QRectF area(0, 0, device->width(), device->height());
    const QRegion system = engine->systemClip();
    // An empty system clip means that none is set, not that everything is hidden.
    if (!system.isEmpty())
        area &= QRectF(system.boundingRect());
    const QTransform toDevice = painter.deviceTransform();
    if (painter.hasClipping())
        area &= toDevice.mapRect(painter.clipBoundingRect());
    bool invertible = false;
    const QTransform toLogical = toDevice.inverted(&invertible);
    // A transform that flattens the plane cannot be mapped back, and nothing visible could be
    // drawn through it.
    if (!invertible || area.isEmpty())
        return raster::Box {};
    // toAlignedRect rounds outwards, and the extra pixel covers rounding in the transform; too
    // large a box costs little, while too small a one would cut drawing off.
    const QRect logical = toLogical.mapRect(area).toAlignedRect().adjusted(-1, -1, 1, 1);
    return raster::Box { logical.left(), logical.top(), logical.right() + 1, logical.bottom() + 1 };
}

std::optional<DirectImage> directImage(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    // The device type must be known to be an image before the static_cast below.
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return std::nullopt;
    const QPainter::CompositionMode mode = painter.compositionMode();
    // Words written here are opaque, so source-over and source both simply replace the pixel. Any
    // other mode or a lower opacity would have to blend.
    if (painter.opacity() != 1.0
        || (mode != QPainter::CompositionMode_SourceOver
            && mode != QPainter::CompositionMode_Source))
        return std::nullopt;
    auto* image = static_cast<QImage*>(engine->paintDevice());
    const QImage::Format format = image->format();
    // In these three formats an opaque colour is stored as the same word, 0xFFRRGGBB; others would
    // need converting.
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const QTransform toDevice = painter.deviceTransform();
    const qreal scale = toDevice.m11();
    // Only a translation or an equal scale both ways passes, so a logical pixel is a whole square
    // of device pixels. The lower limit of 1 also shuts out mirrored axes.
    if (toDevice.type() > QTransform::TxScale || toDevice.m22() != scale || scale < 1
        || scale > 1024 || !integral(scale) || !integral(toDevice.dx()) || !integral(toDevice.dy()))
        return std::nullopt;
    DirectImage d;
    d.scale = int(scale);
    d.offset = QPoint(int(toDevice.dx()), int(toDevice.dy()));
    d.clip = QRegion(image->rect());
    const QRegion system = engine->systemClip();
    if (!system.isEmpty())
        d.clip &= system;
    if (painter.hasClipping()) {
        const QRegion own = painter.clipRegion();
        // A clip of no rectangles passes on: its empty bounding rectangle leaves d.clip empty and
        // nothing is drawn.
        if (own.rectCount() > 1)
            return std::nullopt; // a path clip is only approximated by its region
        d.clip &= deviceRect(own.boundingRect(), d.scale, d.offset, image->rect());
    }
    // The painter detached the image when it began, so this hands out its own pixels.
    d.bits = reinterpret_cast<std::uint32_t*>(image->bits());
    // Counted in words because bits is a word pointer; it comes from bytesPerLine and not the
    // width, as rows may be padded.
    d.stride = image->bytesPerLine() / 4;
    return d;
}

void fillDirect(const DirectImage& image, std::int64_t x0, std::int64_t y0, std::int64_t x1,
    std::int64_t y1, std::uint32_t word)
{
    // The rectangles of a QRegion do not overlap, so no pixel is written twice. Each is cut
    // against the block separately, and the pointer is formed only once the cut is known to hold
    // pixels.
    for (const QRect& c : image.clip) {
        const std::int64_t l = std::max<std::int64_t>(x0, c.left());
        const std::int64_t r = std::min<std::int64_t>(x1, std::int64_t(c.right()) + 1);
        const std::int64_t t = std::max<std::int64_t>(y0, c.top());
        const std::int64_t b = std::min<std::int64_t>(y1, std::int64_t(c.bottom()) + 1);
        if (l >= r || t >= b)
            continue;
        std::uint32_t* p = image.bits + t * image.stride + l;
        for (std::int64_t y = t; y < b; ++y, p += image.stride)
            std::fill_n(p, r - l, word);
    }
}

// The canvas only points to its target, here and in the painter constructor, so the target must
// outlive it.
TCanvas::TCanvas(TBitmap& target)
    : bitmap(&target)
{
}

TCanvas::TCanvas(QPainter& painter)
    : external(&painter)
{
}

TCanvas::~TCanvas() = default;

// Lines, shapes, fills and single pixels all reach their target through here. The sink is chosen
// afresh on each call, because a painter's transform, clip or opacity may have changed since the
// last one, and it lives only while draw runs.
void TCanvas::withSink(const std::function<void(raster::SpanSink&)>& draw)
{
    if (bitmap) {
        BitmapSink sink(*bitmap);
        draw(sink);
        return;
    }
    if (!external)
        return;
    if (const std::optional<DirectImage> direct = directImage(*external)) {
        DirectSink sink(painterBounds(*external), *direct);
        draw(sink);
        return;
    }
    // Saved and restored so that the caller's painter keeps its own antialiasing setting; with it
    // on, block edges falling between device pixels would be blended.
    external->save();
    external->setRenderHint(QPainter::Antialiasing, false);
    PainterSink sink(*external);
    draw(sink);
    external->restore();
}

void TCanvas::Draw(int X, int Y, const TBitmap& graphic)
{
    // A painter has no scan lines to copy into, so the bitmap is drawn at its own size through
    // StretchDraw.
    if (!bitmap) {
        StretchDraw(TRect { X, Y, X + graphic.Width(), Y + graphic.Height() }, graphic,
            graphic.BoundsRect());
        return;
    }
    const TRect dest = IntersectRect(
        TRect { X, Y, X + graphic.Width(), Y + graphic.Height() }, bitmap->BoundsRect());
    if (dest.IsEmpty())
        return;
    // Subtracting X and Y turns the clipped destination back into source coordinates: with X at -3
    // the copy starts at source column 3.
    copyBlock(graphic, dest.Left - X, dest.Top - Y, *bitmap, dest.Left, dest.Top, dest.Width(),
        dest.Height());
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect)
{
    if (!source.bitmap)
        return; // a painter's pixels cannot be read back
    // Only bitmap to bitmap at equal size can be copied row by row; the rest goes through
    // StretchDraw.
    if (!bitmap || dest.Width() != sourceRect.Width() || dest.Height() != sourceRect.Height()) {
        StretchDraw(dest, *source.bitmap, sourceRect);
        return;
    }
    // Clip the source to its bitmap, then the destination to ours, keeping the two aligned.
    const std::int64_t offX = std::int64_t(dest.Left) - sourceRect.Left;
    const std::int64_t offY = std::int64_t(dest.Top) - sourceRect.Top;
    // Clipping the source moves the destination with it. With dest.Left 10 and sourceRect.Left -2
    // the offset is 12, so source column 0 lands on column 12 and not on 10.
    const TRect s = IntersectRect(sourceRect, source.bitmap->BoundsRect());
    if (s.IsEmpty())
        return;
    const TRect d = IntersectRect(
        TRect { int(s.Left + offX), int(s.Top + offY), int(s.Right + offX), int(s.Bottom + offY) },
        IntersectRect(dest, bitmap->BoundsRect()));
    if (d.IsEmpty())
        return;
    // The destination may have been cut further, so the source corner is worked out from d by
    // taking the offsets away again.
    copyBlock(*source.bitmap, int(d.Left - offX), int(d.Top - offY), *bitmap, d.Left, d.Top,
        d.Width(), d.Height());
}

void TCanvas::FillRect(const TRect& rect)
{
    if (Brush.Style == bsClear)
        return;
    const std::uint32_t word = pixelWord(Brush.Color);
    withSink([&](raster::SpanSink& sink) {
        sink.fill(rect.Left, rect.Top, rect.Right, rect.Bottom, word);
    });
}

void TCanvas::MoveTo(int X, int Y) { penPos = TPoint { X, Y }; }

void TCanvas::LineTo(int X, int Y)
{
    const std::uint32_t word = pixelWord(Pen.Color);
    const raster::Point from = toPoint(penPos.X, penPos.Y), to = toPoint(X, Y);
    withSink([&](raster::SpanSink& sink) {
        // The end pixel of a 1-pixel line is left out, so joined LineTo calls do not set it twice.
        // The returned step count is not used: dots start anew with each call.
        raster::penLine(sink, from, to, Pen.Width, word, Pen.Style == psDot);
    });
    penPos = TPoint { X, Y };
}

void TCanvas::SetPixel(int X, int Y, TColor color)
{
    const std::uint32_t word = pixelWord(color);
    withSink([&](raster::SpanSink& sink) {
        // Widened before adding, as X + 1 would overflow at the largest int.
        sink.fill(X, Y, std::int64_t(X) + 1, std::int64_t(Y) + 1, word);
    });
}

// A canvas on a painter answers clNone, the same as a position outside a bitmap.
TColor TCanvas::GetPixel(int X, int Y) const { return bitmap ? bitmap->PixelColor(X, Y) : clNone; }

namespace {

raster::ShapeStyle shapeStyle(const TPen& pen, const TBrush& brush)
{
    // Widths below 1 are drawn as 1. Shapes are filled for bsSolid only, whereas FillRect and
    // FillTriangle test for bsClear.
    return raster::ShapeStyle { std::max(pen.Width, 1), pixelWord(pen.Color), pen.Style == psDot,
        brush.Style == bsSolid, pixelWord(brush.Color) };
}

} // namespace

// Corners of size 0 leave the box square, so rectangles, ellipses and rounded boxes share one
// drawing path.
void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) { RoundRect(X1, Y1, X2, Y2, 0, 0); }

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    // Corners as large as the box (the rasterizer clamps them to it) make an ellipse.
    RoundRect(X1, Y1, X2, Y2, std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int W, int H)
{
    const raster::RoundBox shape { raster::Box { X1, Y1, X2, Y2 }, W, H };
    const raster::ShapeStyle style = shapeStyle(Pen, Brush);
    withSink([&](raster::SpanSink& sink) { raster::roundBox(sink, shape, style); });
}

void TCanvas::Polygon(std::span<const TPoint> points)
{
    std::vector<raster::Point> vertices;
    vertices.reserve(points.size());
    for (const TPoint& p : points)
        vertices.push_back(toPoint(p.X, p.Y));
    const raster::ShapeStyle style = shapeStyle(Pen, Brush);
    withSink([&](raster::SpanSink& sink) {
        // The interior goes first because it includes pixels on the left and top edges, which
        // would otherwise cover the outline.
        if (style.filled)
            raster::polygonFill(sink, vertices, style.fillWord);
        raster::polygonOutline(sink, vertices, style.penWidth, style.penWord, style.penDotted);
    });
}

void TCanvas::FillTriangle(TPointF A, TPointF B, TPointF C)
{
    if (Brush.Style == bsClear)
        return;
    const std::uint32_t word = pixelWord(Brush.Color);
    withSink([&](raster::SpanSink& sink) {
        // Corners keep their fractions down to 1/256 pixel. Whole coordinates are pixel corners,
        // so (0.5, 0.5) is the centre of the first pixel.
        raster::triangleFill(sink, toSubPoint(A), toSubPoint(B), toSubPoint(C), word);
    });
}
