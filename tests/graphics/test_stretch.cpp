// SPDX-License-Identifier: GPL-3.0-or-later
// StretchDraw: every source pixel becomes an exact block, on bitmaps and on painters over
// images with one or two device pixels per logical pixel, at every zoom the canvas uses.
#include "bitmap_compare.h"

#include <cmath>
#include <string>

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QWidget>

namespace {

// A distinct colour for every source pixel.
std::uint32_t sourceRgb(int x, int y)
{
    // Packs the channels as 0xRRGGBB, each cut to 8 bits: (1, 0) gives red 48, green 7 and blue 5,
    // so 0x300705. Neighbouring columns differ by 37 in red and neighbouring rows by 53 in green,
    // modulo 256, so a block edge that is off by one pixel shows up. Pixel (0, 0) is 0x0B0700,
    // which differs from the black that the targets start with.
    return std::uint32_t(
        ((x * 37 + 11) & 0xFF) << 16 | ((y * 53 + 7) & 0xFF) << 8 | ((x * 5 + y * 29) & 0xFF));
}

// Fills the bitmap through its own canvas, so the same coordinates get the same colour request in
// either pixel format and the tests can compare with sourceRgb alone.
std::unique_ptr<TBitmap> patterned(int w, int h, TPixelFormat format = pf32bit)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(format);
    b->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t rgb = sourceRgb(x, y);
            b->Canvas().SetPixel(
                x, y, RGBColor(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)));
        }
    return b;
}

struct StretchCase {
    int factor;
    TPixelFormat source, target;
};

// Makes the test name from the case, such as x8_from32_to24. Names must differ within a suite, so
// two cases with the same factor and formats cannot both be listed.
std::string caseName(const StretchCase& c)
{
    return "x" + std::to_string(c.factor) + (c.source == pf32bit ? "_from32" : "_from24")
        + (c.target == pf32bit ? "_to32" : "_to24");
}

class StretchOntoBitmap : public ::testing::TestWithParam<StretchCase> { };

TEST_P(StretchOntoBitmap, EverySourcePixelBecomesAnExactBlock)
{
    const StretchCase& c = GetParam();
    const int k = c.factor;
    // Only columns 1 to 4 and rows 0 to 2 of this picture are stretched, as the right and bottom
    // of a rectangle are exclusive. A source offset that is ignored therefore shows as wrong
    // colours.
    auto source = patterned(5, 4, c.source);
    // The destination starts off the left edge and past the top so the clip cuts blocks.
    const int ox = -k - 1, oy = 2;
    // The destination ends at x = 3k - 1 and y = 3k + 2, which leaves 2k + 1 columns and k + 1
    // rows of black to show any drawing past its edges.
    auto target = FilledBitmap(5 * k, 4 * k + 3, clBlack, c.target);
    target->Canvas().StretchDraw(
        TRect { ox, oy, ox + 4 * k, oy + 3 * k }, *source, TRect { 1, 0, 5, 3 });
    for (int y = 0; y < target->Height(); ++y) {
        for (int x = 0; x < target->Width(); ++x) {
            // No test for the left edge is needed: ox is negative, so x - ox is at least k + 1.
            // With k = 3, ox is -4 and x = 0 gives 4 / 3 = 1, the second stretched column, already
            // one pixel into its block; x = 8 gives 12, which is outside.
            const bool inside = x - ox < 4 * k && y >= oy && y - oy < 3 * k;
            const std::uint32_t expected = inside ? sourceRgb(1 + (x - ox) / k, (y - oy) / k) : 0;
            ASSERT_EQ(RgbAt(*target, x, y), expected) << x << "," << y;
        }
    }
}

// Besides plain 32-bit copies the list has each mix of source and target formats at least once,
// since the pixels then have to be converted on the way.
INSTANTIATE_TEST_SUITE_P(Factors, StretchOntoBitmap,
    ::testing::Values(StretchCase { 1, pf32bit, pf32bit }, StretchCase { 3, pf32bit, pf32bit },
        StretchCase { 8, pf32bit, pf32bit }, StretchCase { 16, pf32bit, pf32bit },
        StretchCase { 3, pf24bit, pf32bit }, StretchCase { 8, pf32bit, pf24bit },
        StretchCase { 16, pf24bit, pf24bit }),
    [](const auto& info) { return caseName(info.param); });

// A plain TEST may share the name of the parameterised fixture, because the parameterised suite is
// registered with its prefix, as Factors/StretchOntoBitmap.
TEST(StretchOntoBitmap, UnevenRatioGivesBlocksOfFloorSizes)
{
    auto source = patterned(3, 1);
    auto target = FilledBitmap(7, 1, clBlack);
    target->Canvas().StretchDraw(TRect { 0, 0, 7, 1 }, *source, TRect { 0, 0, 3, 1 });
    // The 7 pixels cannot be shared evenly among 3 source pixels, so the blocks are 3, 2 and 2
    // wide; rounding to the nearest instead would move the edges.
    const int expected[] = { 0, 0, 0, 1, 1, 2, 2 }; // floor(d * 3 / 7)
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(RgbAt(*target, x, 0), sourceRgb(expected[x], 0)) << x;
}

// Source and destination overlap. Copying straight from left to right would overwrite source pixel
// (1, 0) with the colour of (0, 0) before its own block at x = 3 to 5 was drawn, so the source has
// to be kept until it has been read.
TEST(StretchOntoBitmap, OntoItselfReadsTheOriginalPixels)
{
    auto b = patterned(6, 6);
    b->Canvas().StretchDraw(TRect { 0, 0, 6, 6 }, *b, TRect { 0, 0, 2, 2 });
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(RgbAt(*b, x, y), sourceRgb(x / 3, y / 3)) << x << "," << y;
}

TEST(StretchOntoBitmap, SourceRectBeyondTheSourceLeavesThoseBlocksAlone)
{
    auto source = patterned(2, 2);
    auto target = FilledBitmap(8, 2, clBlack);
    // Four source columns, -1 to 2, over 8 pixels make blocks 2 wide. Columns -1 and 2 do not
    // exist, so x = 0, 1, 6 and 7 stay black, while the existing columns keep their places at x =
    // 2 to 5 and are not spread over the whole destination.
    target->Canvas().StretchDraw(TRect { 0, 0, 8, 2 }, *source, TRect { -1, 0, 3, 2 });
    EXPECT_EQ(RgbAt(*target, 1, 0), 0u);
    EXPECT_EQ(RgbAt(*target, 2, 0), sourceRgb(0, 0));
    EXPECT_EQ(RgbAt(*target, 5, 1), sourceRgb(1, 1));
    EXPECT_EQ(RgbAt(*target, 6, 1), 0u);
}

// ---- painters ----

struct PainterCase {
    int factor;
    int ratio; // device pixels per logical pixel
};

// Stretches source rect (1, 1, 5, 4) to logical (2, 3) at the factor and checks every device
// pixel of the image.
void checkPainterStretch(int k, int ratio, const TBitmap& source, int logicalW, int logicalH)
{
    QImage image(logicalW * ratio, logicalH * ratio, QImage::Format_RGB32);
    image.fill(Qt::black);
    // From here on the painter counts in logical pixels, while image.pixel, width and height below
    // still count device pixels.
    image.setDevicePixelRatio(ratio);
    const int ox = 2, oy = 3, cols = source.Width() - 1, rows = source.Height() - 1;
    {
        // The painter lives in a scope of its own so that it has finished with the image before
        // the pixels are read.
        QPainter painter(&image);
        TCanvas canvas(painter);
        canvas.StretchDraw(TRect { ox, oy, ox + cols * k, oy + rows * k }, source,
            TRect { 1, 1, 1 + cols, 1 + rows });
    }
    // Factor 3 at ratio 2 makes blocks of 6 device pixels, and the destination at logical (2, 3)
    // starts at device (4, 6).
    const int block = k * ratio;
    for (int v = 0; v < image.height(); ++v) {
        for (int u = 0; u < image.width(); ++u) {
            const int dx = u - ox * ratio, dy = v - oy * ratio;
            // The signs must be tested before dividing: integer division rounds towards zero, so
            // an offset of -1 would otherwise land in block 0.
            const bool inside = dx >= 0 && dy >= 0 && dx < cols * block && dy < rows * block;
            const std::uint32_t expected = inside ? sourceRgb(1 + dx / block, 1 + dy / block) : 0;
            // The mask drops the top byte, which is 0xFF in what QImage::pixel returns for this
            // format.
            ASSERT_EQ(image.pixel(u, v) & 0xFFFFFFu, expected)
                << "device pixel " << u << "," << v << " factor " << k << " ratio " << ratio;
        }
    }
}

class StretchOntoPainter : public ::testing::TestWithParam<PainterCase> { };

TEST_P(StretchOntoPainter, BlocksAreExactInDevicePixels)
{
    const PainterCase& c = GetParam();
    auto source = patterned(6, 5);
    // Leaves a black margin round the blocks: 2 logical pixels on the left, the right and below,
    // and 3 above.
    checkPainterStretch(c.factor, c.ratio, *source, 5 * c.factor + 4, 4 * c.factor + 5);
}

INSTANTIATE_TEST_SUITE_P(Factors, StretchOntoPainter,
    ::testing::Values(PainterCase { 1, 1 }, PainterCase { 3, 1 }, PainterCase { 8, 1 },
        PainterCase { 16, 1 }, PainterCase { 1, 2 }, PainterCase { 3, 2 }, PainterCase { 8, 2 },
        PainterCase { 16, 2 }, PainterCase { 11, 2 }),
    [](const auto& info) {
        return "x" + std::to_string(info.param.factor) + "_ratio"
            + std::to_string(info.param.ratio);
    });

TEST(StretchOntoPainter, StaysExactAcrossAWideArea)
{
    // A fixed-point scaler drifts by a block edge over thousands of device pixels.
    auto source = patterned(701, 2);
    // 700 blocks of 22 device pixels are 15400 pixels. A 16.16 step of 65536 / 22 = 2978.9 cut to
    // 2978 would by then be about 0.21 of a source pixel behind, nearly 5 device pixels. One row
    // of blocks is enough to see that.
    checkPainterStretch(11, 2, *source, 700 * 11 + 4, 11 + 5);
}

// Painter states that Qt must blit our tiles for: a clip of two rectangles, a fractional device
// pixel ratio. Each device pixel still takes source pixel floor(offset * size / device size).
struct TileCase {
    const char* name;
    qreal ratio;
    int factor;
    bool twoRectClip;
};

class StretchThroughTiles : public ::testing::TestWithParam<TileCase> { };

TEST_P(StretchThroughTiles, DevicePixelsFollowTheFloorMapInsideTheClip)
{
    const TileCase& c = GetParam();
    auto source = patterned(6, 5);
    const int k = c.factor, w = 5 * k + 4, h = 4 * k + 5;
    // The last two arguments are width and height, so the second rectangle runs past the image.
    // Between the two, column w / 2 stays unpainted, and so do the top two rows right of it. For
    // factor 1, w is 9 and the gap is column 4, in the middle of the destination's columns 2 to 6.
    const QRegion clip = QRegion(0, 0, w / 2, h) + QRegion(w / 2 + 1, 2, w, h);
    // Rounded up so that a last partial logical pixel still has room: 9 logical pixels at ratio
    // 1.5 need 13.5 device pixels and get 14.
    QImage image(int(std::ceil(w * c.ratio)), int(std::ceil(h * c.ratio)), QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setDevicePixelRatio(c.ratio);
    const TRect dest { 2, 3, 2 + 5 * k, 3 + 4 * k };
    {
        QPainter painter(&image);
        if (c.twoRectClip)
            painter.setClipRegion(clip);
        TCanvas(painter).StretchDraw(dest, *source, TRect { 1, 1, 6, 5 });
    }
    // The edges are rounded to whole device pixels, halves upwards for these positive values, and
    // the size is the distance between the rounded edges. At factor 1 and ratio 1.5, left 2
    // becomes 3 and right 7 becomes 11, so 5 source columns share 8 device pixels as 0, 0, 1, 1,
    // 2, 3, 3, 4.
    const auto device = [&](int v) { return int(std::llround(v * c.ratio)); };
    const int dl = device(dest.Left), dt = device(dest.Top);
    const int dw = device(dest.Right) - dl, dh = device(dest.Bottom) - dt;
    for (int v = 0; v < image.height(); ++v)
        for (int u = 0; u < image.width(); ++u) {
            // The clip was given in logical pixels, so a device pixel is taken back to the logical
            // pixel that covers it before asking the region.
            const int logicalX = int(u / c.ratio), logicalY = int(v / c.ratio);
            const bool clipped = c.twoRectClip && !clip.contains(QPoint(logicalX, logicalY));
            const bool inside = u >= dl && v >= dt && u < dl + dw && v < dt + dh && !clipped;
            const std::uint32_t expected
                = inside ? sourceRgb(1 + (u - dl) * 5 / dw, 1 + (v - dt) * 4 / dh) : 0;
            ASSERT_EQ(image.pixel(u, v) & 0xFFFFFFu, expected) << "device pixel " << u << "," << v;
        }
}

// The clipped cases keep to whole ratios, where the clip's edges fall on device pixel edges and
// the expected picture is exact. The fractional ratio is tried without a clip.
INSTANTIATE_TEST_SUITE_P(States, StretchThroughTiles,
    ::testing::Values(
        TileCase { .name = "two_rect_clip_x1", .ratio = 1, .factor = 1, .twoRectClip = true },
        TileCase { .name = "two_rect_clip_x3", .ratio = 1, .factor = 3, .twoRectClip = true },
        TileCase {
            .name = "two_rect_clip_x8_ratio2", .ratio = 2, .factor = 8, .twoRectClip = true },
        TileCase { .name = "two_rect_clip_x160_many_strips",
            .ratio = 1,
            .factor = 160,
            .twoRectClip = true },
        TileCase { .name = "ratio1p5_x1", .ratio = 1.5, .factor = 1, .twoRectClip = false },
        TileCase { .name = "ratio1p5_x4", .ratio = 1.5, .factor = 4, .twoRectClip = false },
        TileCase { .name = "ratio1p5_x11", .ratio = 1.5, .factor = 11, .twoRectClip = false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StretchOntoPainter, KeepsToThePaintersClip)
{
    auto source = patterned(4, 4);
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        // The clip starts and ends in the middle of 8-pixel blocks: x = 4 to 7 shows source column
        // 0 and x = 8 to 11 column 1. Blocks must be cut there, not moved or resized to fit.
        painter.setClipRect(QRect(4, 4, 8, 8));
        TCanvas(painter).StretchDraw(TRect { 0, 0, 32, 32 }, *source, TRect { 0, 0, 4, 4 });
    }
    for (int v = 0; v < 32; ++v)
        for (int u = 0; u < 32; ++u) {
            const bool inside = u >= 4 && u < 12 && v >= 4 && v < 12;
            ASSERT_EQ(image.pixel(u, v) & 0xFFFFFFu, inside ? sourceRgb(u / 8, v / 8) : 0u)
                << u << "," << v;
        }
}

TEST(DrawOntoPainter, CopiesUnscaledAtTwoDevicePixelsPerPixel)
{
    auto source = patterned(3, 3, pf24bit);
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setDevicePixelRatio(2);
    {
        QPainter painter(&image);
        TCanvas(painter).Draw(1, 2, *source);
    }
    for (int v = 0; v < 12; ++v)
        for (int u = 0; u < 12; ++u) {
            // Dividing before subtracting keeps pixels left of the picture negative: u = 1 gives 0
            // - 1 = -1, outside. The picture covers device columns 2 to 7 and rows 4 to 9.
            const int x = u / 2 - 1, y = v / 2 - 2;
            const bool inside = x >= 0 && x < 3 && y >= 0 && y < 3;
            ASSERT_EQ(image.pixel(u, v) & 0xFFFFFFu, inside ? sourceRgb(x, y) : 0u)
                << u << "," << v;
        }
}

} // namespace

// ---- inside a widget's paint event ----

namespace {

// Paints like the editor's canvas: the image magnified, then a dotted marquee over it.
class ZoomedView : public QWidget {
public:
    // Keeps a reference to the image, not a copy, so the bitmap must outlive the widget. The
    // widget's size is a whole multiple of the image's, which makes each block exactly zoom pixels
    // wide and high.
    ZoomedView(const TBitmap& image, int zoom)
        : source(image)
        , z(zoom)
    {
        resize(image.Width() * zoom, image.Height() * zoom);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TCanvas canvas(painter);
        canvas.StretchDraw(TRect { 0, 0, width(), height() }, source,
            TRect { 0, 0, source.Width(), source.Height() });
        // With a clear brush the rectangles are outlines only; a filling one would cover the image
        // inside the marquee.
        canvas.Brush.Style = bsClear;
        canvas.Pen.Color = clWhite;
        canvas.Rectangle(z, z, 3 * z, 2 * z);
        // The dotted pen goes over the solid white outline on the same pixels, so the gaps between
        // black dots show white and not the image. Both calls must use the same corners and keep
        // this order.
        canvas.Pen.Color = clBlack;
        canvas.Pen.Style = psDot;
        canvas.Rectangle(z, z, 3 * z, 2 * z);
    }

private:
    const TBitmap& source;
    int z;
};

// What paintEvent should leave at (x, y). The box's right and bottom are exclusive, so for z = 6
// its edges are columns 6 and 17 and rows 6 and 11. Dots follow the parity of x + y counted from
// the corner: (6, 6) is black, (7, 6) white.
QRgb expectedViewPixel(int x, int y, int z)
{
    const bool onBox = x >= z && x < 3 * z && y >= z && y < 2 * z
        && (x == z || x == 3 * z - 1 || y == z || y == 2 * z - 1);
    if (onBox)
        return ((x + y - 2 * z) & 1) == 0 ? 0x000000u : 0xFFFFFFu;
    return sourceRgb(x / z, y / z);
}

} // namespace

TEST(WidgetPaint, RenderedAtAnOffsetKeepsBlocksAndMarqueeInPlace)
{
    auto source = patterned(5, 4);
    const int z = 6;
    ZoomedView view(*source, z);
    QImage image(view.width() + 9, view.height() + 7, QImage::Format_RGB32);
    image.fill(Qt::black);
    // Rendering into an image at an offset moves the painter's origin, so drawing that ignored the
    // painter's transform would miss by 9 and 7 pixels.
    view.render(&image, QPoint(9, 7));
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            ASSERT_EQ(image.pixel(x + 9, y + 7) & 0xFFFFFFu, expectedViewPixel(x, y, z))
                << x << "," << y;
    EXPECT_EQ(image.pixel(8, 7) & 0xFFFFFFu, 0u) << "nothing left of the widget";
}

TEST(WidgetPaint, RenderedWithARegionOfTwoRectanglesPaintsOnlyThem)
{
    auto source = patterned(5, 4);
    const int z = 6;
    ZoomedView view(*source, z);
    const QRegion region = QRegion(3, 2, 10, 15) + QRegion(16, 4, 12, 5);
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    // The offset is where the top-left of the region's bounds lands, so passing that same point,
    // (3, 2), keeps widget and image coordinates equal. Empty flags leave out the widget's
    // background, so pixels outside the region stay black, such as columns 13 to 15 between the
    // rectangles.
    view.render(&image, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFFu,
                region.contains(QPoint(x, y)) ? expectedViewPixel(x, y, z) : 0u)
                << x << "," << y;
}

TEST(WidgetPaint, ShownWidgetShowsExactBlocksAndTheMarquee)
{
    auto source = patterned(5, 4);
    const int z = 7;
    ZoomedView view(*source, z);
    view.show();
    // Paints only a part that starts inside a block, at (4, 3), before the whole widget is grabbed
    // and checked.
    view.repaint(QRect(4, 3, 17, 11));
    const QImage shot = view.grab().toImage();
    // Holds only for a whole device pixel ratio. At 1.5 the cut to int would give 1 and the
    // sampling below would read the wrong pixels, so the test stops here.
    ASSERT_EQ(shot.width(), view.width() * int(shot.devicePixelRatio()));
    const int r = int(shot.devicePixelRatio());
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            ASSERT_EQ(shot.pixel(x * r, y * r) & 0xFFFFFFu, expectedViewPixel(x, y, z))
                << x << "," << y;
}

TEST(StretchOntoPainter, VectorDevicesRecordAnUnsmoothedImage)
{
    auto source = patterned(3, 2);
    QPicture picture;
    {
        // A QPicture keeps drawing commands, not pixels, and they are replayed below on an image.
        // Smoothing during the replay would blend colours at the edges of the 4-pixel blocks,
        // which the exact comparison would catch.
        QPainter painter(&picture);
        TCanvas(painter).StretchDraw(TRect { 0, 0, 12, 8 }, *source, TRect { 0, 0, 3, 2 });
    }
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.drawPicture(0, 0, picture);
    }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 12; ++u)
            ASSERT_EQ(image.pixel(u, v) & 0xFFFFFFu, sourceRgb(u / 4, v / 4)) << u << "," << v;
}
