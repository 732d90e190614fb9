// SPDX-License-Identifier: GPL-3.0-or-later
// Lines, capsules, rounded boxes and polygons as pixel blocks. Decisions are made in exact
// integer arithmetic (128-bit where products grow); doubles only estimate where a row's span
// lies, and the exact test then settles its ends. Work is bounded by the clip, never by the
// coordinates, so far-off or huge shapes cost only what they show.
#include "platform_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using raster::Box;
using raster::Point;
using raster::SpanSink;

using i64 = std::int64_t;
using i128 = __int128;
using u128 = unsigned __int128;

// Shapes farther out than this are pulled in: nothing of them could show, and it keeps every
// product of coordinates inside 128 bits.
constexpr i64 farCoord = i64(1) << 30;
// Line end points beyond this are first cut to the clip (with a margin for the pen).
constexpr i64 hugeCoord = i64(1) << 24;
constexpr int maxPenWidth = 1 << 20;

i64 clampCoord(i64 v) { return std::clamp(v, -farCoord, farCoord); }

i128 floorDiv(i128 num, i128 den) // den > 0
{
    i128 q = num / den;
    if (num % den != 0 && num < 0)
        --q;
    return q;
}

i128 ceilDiv(i128 num, i128 den) { return -floorDiv(-num, den); } // den > 0

std::uint64_t isqrt(std::uint64_t v)
{
    auto r = std::uint64_t(std::sqrt(static_cast<long double>(v)));
    while (u128(r) * r > v)
        --r;
    while (u128(r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

// First i in [lo, hi) for which pred holds (pred false then true over the range), or hi.
template <class Pred> i64 firstWhere(i64 lo, i64 hi, Pred pred)
{
    while (lo < hi) {
        const i64 mid = lo + (hi - lo) / 2;
        if (pred(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Liang-Barsky: cuts the segment to the box; false when nothing of it is inside.
bool clipSegment(
    double& ax, double& ay, double& bx, double& by, double l, double t, double r, double b)
{
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { ax - l, r - ax, ay - t, b - ay };
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return false;
            continue;
        }
        const double s = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, s);
        else
            t1 = std::min(t1, s);
    }
    if (t0 > t1)
        return false;
    const double nax = ax + t0 * dx, nay = ay + t0 * dy;
    bx = ax + t1 * dx;
    by = ay + t1 * dy;
    ax = nax;
    ay = nay;
    return true;
}

// A capsule in doubled coordinates (pixel centre x is 2x + 1), radius r = pen width.
struct Capsule {
    i64 ax, ay, bx, by, r;
    i64 dx() const { return bx - ax; }
    i64 dy() const { return by - ay; }
    i128 len2() const { return i128(dx()) * dx() + i128(dy()) * dy(); }

    bool contains(i64 px, i64 py) const // doubled point
    {
        const i128 r2 = i128(r) * r;
        const i64 vx = px - ax, vy = py - ay;
        const i128 t = i128(vx) * dx() + i128(vy) * dy();
        const i128 l2 = len2();
        if (l2 == 0 || t <= 0)
            return i128(vx) * vx + i128(vy) * vy < r2;
        if (t >= l2) {
            const i64 wx = px - bx, wy = py - by;
            return i128(wx) * wx + i128(wy) * wy < r2;
        }
        const i128 cross = i128(dx()) * vy - i128(dy()) * vx;
        return cross * cross < r2 * l2;
    }

    bool containsPixel(i64 x, i64 y) const { return contains(2 * x + 1, 2 * y + 1); }

    // Approximate x range (doubled) of the capsule on the doubled row Y.
    bool rowEstimate(double Y, double& lo, double& hi) const
    {
        lo = HUGE_VAL;
        hi = -HUGE_VAL;
        const double rr = double(r);
        auto disc = [&](double cx, double cy) {
            const double d = Y - cy;
            if (std::abs(d) >= rr)
                return;
            const double h = std::sqrt(rr * rr - d * d);
            lo = std::min(lo, cx - h);
            hi = std::max(hi, cx + h);
        };
        disc(double(ax), double(ay));
        disc(double(bx), double(by));
        const double ddx = double(dx()), ddy = double(dy());
        if (ddx != 0 || ddy != 0) {
            const double len = std::sqrt(ddx * ddx + ddy * ddy);
            const double vy = Y - double(ay);
            double blo = -HUGE_VAL, bhi = HUGE_VAL;
            // Perpendicular distance below r.
            if (ddy != 0) {
                const double e1 = (ddx * vy - rr * len) / ddy, e2 = (ddx * vy + rr * len) / ddy;
                blo = std::max(blo, std::min(e1, e2));
                bhi = std::min(bhi, std::max(e1, e2));
            } else if (std::abs(vy) >= rr) {
                blo = HUGE_VAL;
            }
            // Projection within the segment.
            if (ddx != 0) {
                const double f1 = -vy * ddy / ddx, f2 = (len * len - vy * ddy) / ddx;
                blo = std::max(blo, std::min(f1, f2));
                bhi = std::min(bhi, std::max(f1, f2));
            } else if (vy * ddy < 0 || vy * ddy > ddy * ddy) {
                blo = HUGE_VAL;
            }
            if (blo < bhi) {
                lo = std::min(lo, double(ax) + blo);
                hi = std::max(hi, double(ax) + bhi);
            }
        }
        return lo < hi;
    }
};

} // namespace

namespace raster {

void SpanSink::fill(i64 x0, i64 y0, i64 x1, i64 y1, std::uint32_t word)
{
    x0 = std::max<i64>(x0, clip.left);
    y0 = std::max<i64>(y0, clip.top);
    x1 = std::min<i64>(x1, clip.right);
    y1 = std::min<i64>(y1, clip.bottom);
    if (x0 < x1 && y0 < y1)
        fillClipped(int(x0), int(y0), int(x1), int(y1), word);
}

i64 thinLine(SpanSink& sink, Point a, Point b, std::uint32_t word, bool dotted, i64 phase)
{
    const i64 dx = i64(b.x) - a.x, dy = i64(b.y) - a.y;
    const i64 adx = std::abs(dx), ady = std::abs(dy);
    const i64 n = std::max(adx, ady);
    const Box& c = sink.clip;
    if (n == 0 || c.empty())
        return n;
    const bool xMajor = adx >= ady;
    const i64 major0 = xMajor ? a.x : a.y, minor0 = xMajor ? a.y : a.x;
    const i64 sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const i64 sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const i64 aMinor = xMajor ? ady : adx;
    // Step i moves one pixel along the major axis; the minor offset is i * aMinor / n rounded.
    auto minorAt
        = [&](i64 i) { return minor0 + sMinor * i64((i128(2) * i * aMinor + n) / (2 * i128(n))); };
    auto majorAt = [&](i64 i) { return major0 + sMajor * i; };

    const i64 majLo = xMajor ? c.left : c.top, majHi = xMajor ? c.right : c.bottom;
    const i64 minLo = xMajor ? c.top : c.left, minHi = xMajor ? c.bottom : c.right;
    i64 i0 = sMajor > 0 ? majLo - major0 : major0 - majHi + 1;
    i64 i1 = sMajor > 0 ? majHi - major0 : major0 - majLo + 1;
    i0 = std::max<i64>(i0, 0);
    i1 = std::min(i1, n);
    if (i0 >= i1)
        return n;
    if (sMinor > 0) {
        i0 = firstWhere(i0, i1, [&](i64 i) { return minorAt(i) >= minLo; });
        i1 = firstWhere(i0, i1, [&](i64 i) { return minorAt(i) >= minHi; });
    } else {
        i0 = firstWhere(i0, i1, [&](i64 i) { return minorAt(i) < minHi; });
        i1 = firstWhere(i0, i1, [&](i64 i) { return minorAt(i) < minLo; });
    }
    if (i0 >= i1)
        return n;
    auto emit = [&](i64 from, i64 to, i64 minor) { // steps [from, to) share one minor value
        const i64 m0 = std::min(majorAt(from), majorAt(to - 1));
        const i64 m1 = std::max(majorAt(from), majorAt(to - 1)) + 1;
        if (xMajor)
            sink.fill(m0, minor, m1, minor + 1, word);
        else
            sink.fill(minor, m0, minor + 1, m1, word);
    };
    // Walk the visible steps keeping the division's quotient and remainder up to date.
    const i128 start = i128(2) * i0 * aMinor + n;
    i64 q = i64(start / (2 * i128(n))), rem = i64(start % (2 * i128(n)));
    auto advance = [&] {
        rem += 2 * aMinor;
        if (rem >= 2 * n) {
            rem -= 2 * n;
            ++q;
        }
    };
    if (dotted) {
        for (i64 i = i0; i < i1; ++i, advance()) {
            if (raster::dotOn(i + phase))
                emit(i, i + 1, minor0 + sMinor * q);
        }
        return n;
    }
    if (aMinor == 0) { // axis-aligned: one run, however long
        emit(i0, i1, minor0);
        return n;
    }
    i64 runStart = i0, runQ = q;
    for (i64 i = i0; i < i1; ++i, advance()) {
        if (q != runQ) {
            emit(runStart, i, minor0 + sMinor * runQ);
            runStart = i;
            runQ = q;
        }
    }
    emit(runStart, i1, minor0 + sMinor * runQ);
    return n;
}

void thickLine(SpanSink& sink, Point a, Point b, int width, std::uint32_t word)
{
    const Box& c = sink.clip;
    if (c.empty())
        return;
    const i64 w = std::clamp(width, 1, maxPenWidth);
    i64 x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    const bool huge
        = std::max({ std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1) }) > hugeCoord;
    if (huge) {
        double ax = double(x0), ay = double(y0), bx = double(x1), by = double(y1);
        const double m = double(w) + 2;
        if (!clipSegment(ax, ay, bx, by, c.left - m, c.top - m, c.right + m, c.bottom + m))
            return;
        x0 = std::llround(ax);
        y0 = std::llround(ay);
        x1 = std::llround(bx);
        y1 = std::llround(by);
    }
    const i64 off = (w & 1) ? 1 : 0;
    const Capsule cap { 2 * x0 + off, 2 * y0 + off, 2 * x1 + off, 2 * y1 + off, w };
    const i64 rowFrom = std::max<i64>(std::min(y0, y1) - w, c.top);
    const i64 rowTo = std::min<i64>(std::max(y0, y1) + w + 1, c.bottom);
    for (i64 y = rowFrom; y < rowTo; ++y) {
        double lo, hi;
        if (!cap.rowEstimate(double(2 * y + 1), lo, hi))
            continue;
        // Widen the estimate by a pixel each way, then let the exact test trim it.
        i64 first = std::max<i64>(i64(std::floor((lo - 1) / 2)) - 1, c.left);
        i64 last = std::min<i64>(i64(std::ceil((hi - 1) / 2)) + 1, i64(c.right) - 1);
        while (first <= last && !cap.containsPixel(first, y))
            ++first;
        while (last >= first && !cap.containsPixel(last, y))
            --last;
        if (first <= last)
            sink.fill(first, y, last + 1, y + 1, word);
    }
}

i64 penLine(SpanSink& sink, Point a, Point b, int width, std::uint32_t word, bool dotted, i64 phase)
{
    if (width <= 1)
        return thinLine(sink, a, b, word, dotted, phase);
    thickLine(sink, a, b, width, word);
    return 0;
}

} // namespace raster

namespace {

// Offset from the left of a w x h box to the first pixel of row r (upper half) of the ellipse
// inscribed in it: pixel centres inside the ellipse, plus the middle row(s) and middle
// column(s) in full so that even flat or thin ellipses reach all four sides of their box.
i64 ellipseInset(i64 w, i64 h, i64 r)
{
    const i64 Y = 2 * r + 1 - h; // doubled offset of the row centre from the ellipse centre
    if (Y >= -1)
        return 0;
    const u128 h2 = u128(h) * u128(h);
    const u128 num = u128(w) * u128(w) * (h2 - u128(Y) * u128(Y));
    const i64 xmax = std::max<i64>(i64(isqrt(std::uint64_t(num / h2))), 1);
    const i64 t = w - xmax - 1;
    return t <= 0 ? 0 : (t + 1) / 2;
}

struct Shape {
    i64 left, top, right, bottom, cw, ch;
    bool empty() const { return right <= left || bottom <= top; }

    bool rowSpan(i64 y, i64& x0, i64& x1) const
    {
        if (empty() || y < top || y >= bottom)
            return false;
        i64 inset = 0;
        if (cw > 0 && ch > 0) {
            const i64 r = std::min(y - top, bottom - 1 - y);
            if (2 * r + 1 < ch)
                inset = ellipseInset(cw, ch, r);
        }
        x0 = left + inset;
        x1 = right - inset;
        return x0 < x1;
    }

    Shape shrunk(i64 p) const
    {
        return Shape { left + p, top + p, right - p, bottom - p, std::max<i64>(cw - 2 * p, 0),
            std::max<i64>(ch - 2 * p, 0) };
    }

    // Dot pattern for a 1-pixel outline: alternate along axis-aligned runs, and by column where
    // a rounded corner runs diagonally (there x + y would stay even or odd step after step).
    bool dotAt(i64 x, i64 y) const
    {
        if (cw > 0 && ch > 0) {
            const i64 ox = std::min(x - left, right - 1 - x),
                      oy = std::min(y - top, bottom - 1 - y);
            if (2 * ox + 1 < cw && 2 * oy + 1 < ch) {
                const i128 gx = i128(cw - 2 * ox - 1) * ch * ch; // gradient of the corner ellipse
                const i128 gy = i128(ch - 2 * oy - 1) * cw * cw;
                if (gx * 5 > gy * 2 && gy * 5 > gx * 2)
                    return ((x - left) & 1) == 0;
            }
        }
        return raster::dotOn(x + y - left - top);
    }
};

Shape normalised(const raster::RoundBox& s)
{
    i64 l = clampCoord(s.box.left), r = clampCoord(s.box.right);
    i64 t = clampCoord(s.box.top), b = clampCoord(s.box.bottom);
    if (r < l)
        std::swap(l, r);
    if (b < t)
        std::swap(t, b);
    return Shape { l, t, r, b, std::clamp<i64>(s.cornerW, 0, r - l),
        std::clamp<i64>(s.cornerH, 0, b - t) };
}

void outlineSpan(SpanSink& sink, const Shape& s, i64 y, i64 x0, i64 x1,
    const raster::ShapeStyle& style, bool dotted)
{
    if (x0 >= x1)
        return;
    if (!dotted) {
        sink.fill(x0, y, x1, y + 1, style.penWord);
        return;
    }
    x0 = std::max<i64>(x0, sink.clip.left);
    x1 = std::min<i64>(x1, sink.clip.right);
    for (i64 x = x0; x < x1; ++x) {
        if (s.dotAt(x, y))
            sink.fill(x, y, x + 1, y + 1, style.penWord);
    }
}

} // namespace

namespace raster {

void roundBox(SpanSink& sink, const RoundBox& shape, const ShapeStyle& style)
{
    const Shape outer = normalised(shape);
    if (outer.empty() || sink.clip.empty())
        return;
    const i64 p = std::clamp<i64>(style.penWidth, 1, maxPenWidth);
    const bool dotted = style.penDotted && p == 1;
    const Shape inner = outer.shrunk(p);
    const i64 rowFrom = std::max<i64>(outer.top, sink.clip.top);
    const i64 rowTo = std::min<i64>(outer.bottom, sink.clip.bottom);
    for (i64 y = rowFrom; y < rowTo; ++y) {
        i64 ox0, ox1, ix0, ix1;
        if (!outer.rowSpan(y, ox0, ox1))
            continue;
        if (!inner.rowSpan(y, ix0, ix1)) {
            outlineSpan(sink, outer, y, ox0, ox1, style, dotted);
            continue;
        }
        ix0 = std::max(ix0, ox0);
        ix1 = std::min(ix1, ox1);
        outlineSpan(sink, outer, y, ox0, ix0, style, dotted);
        outlineSpan(sink, outer, y, ix1, ox1, style, dotted);
        if (style.filled)
            sink.fill(ix0, y, ix1, y + 1, style.fillWord);
    }
}

void polygonFill(SpanSink& sink, std::span<const Point> points, std::uint32_t word)
{
    const std::size_t n = points.size();
    if (n < 3 || sink.clip.empty())
        return;
    i64 ymin = points[0].y, ymax = points[0].y;
    for (const Point& p : points) {
        ymin = std::min<i64>(ymin, p.y);
        ymax = std::max<i64>(ymax, p.y);
    }
    const i64 rowFrom = std::max<i64>(ymin, sink.clip.top);
    const i64 rowTo = std::min<i64>(ymax, sink.clip.bottom);
    std::vector<i64> xs;
    for (i64 y = rowFrom; y < rowTo; ++y) {
        xs.clear();
        for (std::size_t k = 0; k < n; ++k) {
            Point a = points[k], b = points[(k + 1) % n];
            if (a.y == b.y)
                continue;
            if (a.y > b.y)
                std::swap(a, b);
            if (y < a.y || y >= b.y)
                continue;
            // First pixel centre at or right of the crossing.
            xs.push_back(a.x + i64(ceilDiv(i128(y - a.y) * (i64(b.x) - a.x), i64(b.y) - a.y)));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
            sink.fill(xs[k], y, xs[k + 1], y + 1, word);
    }
}

void triangleFill(SpanSink& sink, SubPoint a, SubPoint b, SubPoint c, std::uint32_t word)
{
    const Box& clip = sink.clip;
    if (clip.empty())
        return;
    const i64 far = farCoord * subPixels;
    for (SubPoint* p : { &a, &b, &c }) {
        p->x = std::clamp(p->x, -far, far);
        p->y = std::clamp(p->y, -far, far);
    }
    const i128 area = i128(b.x - a.x) * (c.y - a.y) - i128(b.y - a.y) * (c.x - a.x);
    if (area == 0)
        return;
    if (area < 0) // turn it so that the inside lies left of every edge (cross product >= 0)
        std::swap(b, c);
    const SubPoint corners[3] = { a, b, c };
    constexpr i64 half = subPixels / 2;
    const i64 top = std::min({ a.y, b.y, c.y }), bottom = std::max({ a.y, b.y, c.y });
    const i64 rowFrom = std::max<i64>(i64(ceilDiv(top - half, subPixels)), clip.top);
    const i64 rowTo = std::min<i64>(i64(floorDiv(bottom - half, subPixels)) + 1, clip.bottom);
    for (i64 y = rowFrom; y < rowTo; ++y) {
        const i64 py = y * subPixels + half;
        // Centres px with cross(edge, p - start) >= 0 for all three edges, that is
        // ey * (px - x0) <= ex * (py - y0) for each.
        i128 lo = i128(clip.left) * subPixels, hi = i128(clip.right) * subPixels;
        bool any = true;
        for (int k = 0; k < 3 && any; ++k) {
            const SubPoint& p0 = corners[k];
            const SubPoint& p1 = corners[(k + 1) % 3];
            const i64 ex = p1.x - p0.x, ey = p1.y - p0.y;
            const i128 bound = i128(ex) * (py - p0.y);
            if (ey > 0)
                hi = std::min(hi, p0.x + floorDiv(bound, ey));
            else if (ey < 0)
                lo = std::max(lo, p0.x + ceilDiv(-bound, -ey));
            else
                any = bound >= 0;
        }
        if (!any)
            continue;
        const i128 first = ceilDiv(lo - half, subPixels);
        const i128 last = floorDiv(hi - half, subPixels);
        if (first <= last)
            sink.fill(i64(first), y, i64(last) + 1, y + 1, word);
    }
}

void polygonOutline(
    SpanSink& sink, std::span<const Point> points, int width, std::uint32_t word, bool dotted)
{
    const std::size_t n = points.size();
    if (n < 2)
        return;
    i64 phase = 0;
    for (std::size_t k = 0; k < n; ++k)
        phase += penLine(sink, points[k], points[(k + 1) % n], width, word, dotted, phase);
}

} // namespace raster
