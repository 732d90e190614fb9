// SPDX-License-Identifier: GPL-3.0-or-later
// Our own rasterizer for the drawing layer: every primitive becomes axis-aligned pixel blocks
// handed to a sink, so bitmaps and painters get exactly the same pixels. Pixel (x, y) covers the
// square [x, x + 1) x [y, y + 1); shapes decide by pixel centres.
#pragma once

#include <cstdint>
#include <span>

namespace raster {

// Half-open pixel rectangle.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

// Receives blocks already cut to its clip box; word is the pixel $FFRRGGBB.
class SpanSink {
public:
    explicit SpanSink(const Box& clipBox)
        : clip(clipBox)
    {
    }
    virtual ~SpanSink() = default;
    // Cuts the block to the clip and forwards what is left.
    void fill(
        std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint32_t word);
    const Box clip;

protected:
    virtual void fillClipped(int x0, int y0, int x1, int y1, std::uint32_t word) = 0;
};

struct Point {
    int x = 0;
    int y = 0;
};

// Which pixels of a 1-pixel line a dotted pen sets: every other one, counted from the start.
inline bool dotOn(std::int64_t index) { return (index & 1) == 0; }

// 1-pixel line from a towards b leaving out b. dotted: only pixels whose step index plus
// phase is even. Returns the number of steps (for continuing a dot pattern).
std::int64_t thinLine(SpanSink& sink, Point a, Point b, std::uint32_t word, bool dotted = false,
    std::int64_t phase = 0);

// Union of discs of diameter width centred along a..b (round ends; a lone disc when a == b).
// Odd widths centre the discs on pixel centres, even widths on the pixel's top-left corner, so
// the disc is exactly width pixels across either way.
void thickLine(SpanSink& sink, Point a, Point b, int width, std::uint32_t word);

// Width 1 uses thinLine, wider pens thickLine; dotted applies to width 1 only.
std::int64_t penLine(SpanSink& sink, Point a, Point b, int width, std::uint32_t word, bool dotted,
    std::int64_t phase = 0);

// A box [left, right) x [top, bottom) with corners rounded by ellipses of cornerW x cornerH
// (0 gives square corners; the box's own size gives an ellipse).
struct RoundBox {
    Box box;
    int cornerW = 0;
    int cornerH = 0;
};

struct ShapeStyle {
    int penWidth = 1;
    std::uint32_t penWord = 0;
    bool penDotted = false;
    bool filled = true;
    std::uint32_t fillWord = 0;
};

// Outline of penWidth pixels drawn inward, interior filled when style.filled.
void roundBox(SpanSink& sink, const RoundBox& shape, const ShapeStyle& style);

// Interior of a closed polygon by the even-odd rule, sampled at pixel centres with the vertices
// on pixel centres (left and top edges in, right and bottom edges out).
void polygonFill(SpanSink& sink, std::span<const Point> points, std::uint32_t word);

// A point in 1/256 pixel: the centre of pixel (x, y) is (256 x + 128, 256 y + 128).
struct SubPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};
inline constexpr int subPixels = 256;

// Every pixel whose centre lies inside the triangle or on its edges; nothing when its corners
// lie on one line.
void triangleFill(SpanSink& sink, SubPoint a, SubPoint b, SubPoint c, std::uint32_t word);

// Closed outline: each edge a pen line, dots continuing from edge to edge.
void polygonOutline(
    SpanSink& sink, std::span<const Point> points, int width, std::uint32_t word, bool dotted);

} // namespace raster
