// SPDX-License-Identifier: GPL-3.0-or-later
// What the canvas paints: exact zoom x zoom blocks, the grid from zoom 8, the marquee, the
// floating selection and the shape preview, also on a screen with two device pixels per pixel.
#include "canvas_fixture.h"

#include "platform_clipboard.h"

#include <QImage>
#include <QPixmap>
#include <QRegion>

namespace {

// Renders the canvas into images and compares them pixel by pixel with colours computed from the
// document. RenderTest starts with a 12 x 9 pattern; expectPixels walks an image and asks a
// function for the colour wanted at a control pixel, often answered by block(). Where the dots of
// a marquee fall is left open, so its pixels are compared with themselves there and checked
// separately for being black or white. The parameterised suites repeat the comparison over zooms
// and device pixel ratios.
constexpr QRgb grid = 0xFFDDDDDD;

// TColor keeps red in its lowest byte and QRgb keeps blue there, so the channels change places and
// the alpha is set to opaque: clRed, 0x0000FF, becomes 0xFFFF0000.
QRgb rgbOf(TColor c)
{
    return 0xFF000000u | (QRgb(GetRValue(c)) << 16) | (QRgb(GetGValue(c)) << 8)
        | QRgb(GetBValue(c));
}

class RenderTest : public CanvasTest {
protected:
    void SetUp() override { start(patternBitmap(12, 9)); }
    // Checks every pixel of the image against what `expected` says for that control pixel.
    template <typename F> void expectPixels(const QImage& image, const QPoint& origin, F expected)
    {
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // The origin is the control pixel shown at the image's top left, so a partial
                // image is compared with the matching part of the widget.
                const QRgb want = expected(origin.x() + x, origin.y() + y);
                // Alpha is forced to opaque to compare colour alone; the expected value must
                // therefore be opaque as well.
                const QRgb got = image.pixel(x, y) | 0xFF000000u;
                // The && stops before the increment when the pixels agree, so only mismatches are
                // counted. The first five are described, the rest only add to the total.
                if (got != want && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << hex(got)
                                  << ", expected " << hex(want);
            }
        EXPECT_EQ(wrong, 0);
    }
    // Integer division finds the image pixel under a control pixel: at zoom 3, controls 9 to 11
    // give 3. It truncates towards zero, so the coordinates must not be negative.
    QRgb block(int x, int y) const { return rgbOf(patternColor(x / tuval.Zum(), y / tuval.Zum())); }
};

class ZoomRenderTest : public RenderTest, public ::testing::WithParamInterface<int> { };

TEST_P(ZoomRenderTest, EveryImagePixelIsAnExactBlockWithTheGridFromZoomEight)
{
    const int z = GetParam();
    tuval.SetZum(z);
    const QImage image = renderRegion(tuval, tuval.rect());
    ASSERT_EQ(image.size(), QSize(12 * z, 9 * z));
    expectPixels(image, QPoint(), [&](int x, int y) {
        // A line takes the first column and row of a block: at zoom 8, column 16 is grid and
        // columns 17 to 23 show image pixel 2.
        if (z >= 8 && (x % z == 0 || y % z == 0))
            return grid;
        return block(x, y);
    });
}

TEST_P(ZoomRenderTest, GrabShowsTheSameBlocks)
{
    const int z = GetParam();
    tuval.SetZum(z);
    // Uses Qt's own grab instead of renderRegion; the conversion gives the pixels a fixed format
    // whatever the pixmap uses.
    const QImage image = tuval.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(12 * z, 9 * z));
    expectPixels(image, QPoint(),
        [&](int x, int y) { return (z >= 8 && (x % z == 0 || y % z == 0)) ? grid : block(x, y); });
}

// Zoom 7 is the last without a grid and 8 the first with one; 1 and 16 are the ends of the range
// the canvas accepts.
INSTANTIATE_TEST_SUITE_P(Zooms, ZoomRenderTest, ::testing::Values(1, 3, 7, 8, 16),
    [](const ::testing::TestParamInfo<int>& info) { return "zoom" + std::to_string(info.param); });

TEST_F(RenderTest, OnlyTheExposedPartIsPainted)
{
    tuval.SetZum(3);
    // The clip begins one pixel inside a block, so starting that block at the clip's edge would
    // shift the colours by one pixel.
    const QRect clip(10, 10, 10, 10); // image pixels 3 to 6, drawn from screen pixel 9 on
    QImage image(tuval.size(), QImage::Format_RGB32);
    image.fill(untouched);
    // render() places the region's top left at the given offset, so passing the clip's own corner
    // keeps widget and image coordinates equal. Pixels outside the clip must keep the fill colour.
    tuval.render(&image, clip.topLeft(), QRegion(clip), QWidget::RenderFlags());
    expectPixels(image, QPoint(),
        [&](int x, int y) { return clip.contains(x, y) ? block(x, y) : untouched; });
}

TEST_F(RenderTest, GridLinesCrossingAPartialClipAreDrawnInsideIt)
{
    tuval.SetZum(8);
    // Neither column 13 nor row 5 is a grid line; the first ones inside are column 16 and row 8.
    // Lines counted from the clip's corner instead of the widget's would fail here.
    const QRect clip(13, 5, 20, 30);
    const QImage image = renderRegion(tuval, clip);
    expectPixels(image, clip.topLeft(),
        [&](int x, int y) { return (x % 8 == 0 || y % 8 == 0) ? grid : block(x, y); });
}

// True when every pixel of the outline of `r` (in image pixels of `image`) is white or black,
// and both occur: a dotted black line over a solid white one.
void expectMarquee(const QImage& image, const QRect& r)
{
    int white = 0, black = 0, other = 0;
    auto visit = [&](int x, int y) {
        const QRgb p = image.pixel(x, y) & 0xFFFFFFu;
        if (p == 0xFFFFFF)
            ++white;
        else if (p == 0)
            ++black;
        else
            ++other;
    };
    // QRect's right() and bottom() are the last pixels inside, so the far sides are included. The
    // rectangle must lie wholly within the image.
    for (int x = r.left(); x <= r.right(); ++x) {
        visit(x, r.top());
        visit(x, r.bottom());
    }
    // Leaves out the corners, which the rows above have already counted.
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        visit(r.left(), y);
        visit(r.right(), y);
    }
    EXPECT_EQ(other, 0) << "marquee pixels neither white nor black";
    EXPECT_GT(white, 0) << "no white under the dots";
    EXPECT_GT(black, 0) << "no black dots";
}

TEST_F(RenderTest, MarqueeLiesOnTheOutermostPixelsOfTheSelection)
{
    tuval.SetZum(3);
    tuval.SetArac(arSecim);
    drag(6, 6, 15, 15); // image (2, 2)-(5, 5): screen (6, 6)-(15, 15)
    ASSERT_EQ(tuval.Secim(), (TRect { 2, 2, 5, 5 }));
    const QImage image = renderRegion(tuval, tuval.rect());
    // The selection's right and bottom are exclusive: image columns 2 to 4 cover controls 6 to 14,
    // nine pixels, and the marquee runs along 6 and 14.
    const QRect outline(6, 6, 9, 9);
    expectMarquee(image, outline);
    expectPixels(image, QPoint(), [&](int x, int y) {
        // Without contains() the whole of column 6 and row 6 would be excused from the comparison,
        // not just the sides of the square.
        const bool onOutline = (x == 6 || x == 14 || y == 6 || y == 14) && outline.contains(x, y);
        return onOutline ? image.pixel(x, y) | 0xFF000000u : block(x, y);
    });
}

TEST_F(RenderTest, FloatingSelectionPartlyOffTheImageIsShownWhereItOverlaps)
{
    tuval.SetZum(3);
    clipboard().SetBitmap(*BosBitmap(4, 4, clGreen));
    tuval.Yapistir();
    press(3, 3); // inside the floating bitmap, image pixel (1, 1)
    move(-3, -3); // image pixel (-1, -1): the bitmap now lies at (-2, -2)-(2, 2)
    release(-3, -3);
    ASSERT_EQ(tuval.Secim(), (TRect { -2, -2, 2, 2 }));
    const QImage image = renderRegion(tuval, tuval.rect());
    const QRgb green = rgbOf(clGreen);
    expectPixels(image, QPoint(), [&](int x, int y) {
        // Two of the bitmap's four columns and rows overlap the image, which makes 2 * 3 = 6
        // controls. The marquee's left and top sides fall at -6, out of view.
        if (x < 6 && y < 6) {
            if (x == 5 || y == 5) // the marquee's right and bottom sides
                return image.pixel(x, y) | 0xFF000000u;
            return green;
        }
        return block(x, y);
    });
    int marquee = 0;
    // Checks the visible right side by hand, because expectMarquee would also read the sides that
    // lie outside the image.
    for (int i = 0; i < 6; ++i)
        marquee
            += (image.pixel(5, i) & 0xFFFFFFu) == 0 || (image.pixel(5, i) & 0xFFFFFFu) == 0xFFFFFF;
    EXPECT_EQ(marquee, 6);
    EXPECT_COLOR(at(0, 0), patternColor(0, 0)) << "painting never touches the document";
}

TEST_F(RenderTest, FloatingSelectionInsideTheViewCoversTheImageAroundItExactly)
{
    tuval.SetZum(3);
    clipboard().SetBitmap(*BosBitmap(3, 2, clGreen));
    tuval.Yapistir();
    press(1, 1);
    move(13, 10); // image pixel (4, 3): the bitmap now lies at (4, 3)-(7, 5)
    release(13, 10);
    ASSERT_EQ(tuval.Secim(), (TRect { 4, 3, 7, 5 }));
    const QImage image = renderRegion(tuval, tuval.rect());
    // At zoom 3 the 3 x 2 bitmap covers 9 x 6 controls, starting at (4 * 3, 3 * 3).
    const QRect screen(12, 9, 9, 6);
    expectMarquee(image, screen);
    expectPixels(image, QPoint(), [&](int x, int y) {
        if (!screen.contains(x, y))
            return block(x, y);
        if (x == screen.left() || x == screen.right() || y == screen.top() || y == screen.bottom())
            return image.pixel(x, y) | 0xFF000000u;
        return rgbOf(clGreen);
    });
}

TEST_F(RenderTest, ShapeDragShowsThePreviewAndTheReleaseTheDocument)
{
    tuval.SetZum(2);
    tuval.SetArac(arDikdortgen);
    tuval.SetKalinlik(1);
    tuval.SetRenk1(clRed);
    tuval.SetSekilKipi(skDolgu);
    press(2, 2);
    move(9, 9); // image (1, 1)-(4, 4) filled
    const QImage during = renderRegion(tuval, tuval.rect());
    // Control (4, 4) is image pixel (2, 2), inside the shape; (11, 11) is image pixel (5, 5), just
    // past its corner.
    EXPECT_EQ(hex(during.pixel(4, 4)), hex(rgbOf(clRed)));
    EXPECT_EQ(hex(during.pixel(11, 11)), hex(block(11, 11)));
    // Until the release the shape exists only in the preview, and the document keeps its pattern.
    EXPECT_COLOR(at(2, 2), patternColor(2, 2));
    release(9, 9);
    const QImage after = renderRegion(tuval, tuval.rect());
    EXPECT_EQ(hex(after.pixel(4, 4)), hex(rgbOf(clRed)));
    tuval.GeriAl();
    const QImage undone = renderRegion(tuval, tuval.rect());
    EXPECT_EQ(hex(undone.pixel(4, 4)), hex(block(4, 4)));
}

TEST_F(RenderTest, UndoDuringAShapeDragToAnotherSizeKeepsTheViewWhole)
{
    // At 30 x 4 this image is wider and lower than the pattern, so a preview of its size could not
    // cover the image that undo restores.
    tuval.ResmiDegistir(BosBitmap(30, 4, clBlack));
    tuval.SetArac(arDikdortgen);
    tuval.SetKalinlik(1);
    tuval.SetRenk1(clRed);
    press(1, 1);
    move(3, 3);
    tuval.GeriAl(); // the press's own snapshot
    tuval.GeriAl(); // back to the 12 x 9 pattern while the button is held
    ASSERT_EQ(tuval.Vodra().Width(), 12);
    expectPixels(
        renderRegion(tuval, tuval.rect()), QPoint(), [&](int x, int y) { return block(x, y); });
    // Row 6 does not exist in the 30 x 4 image, so a red pixel there shows that the drag continues
    // at the restored size.
    move(6, 6);
    const QImage moved = renderRegion(tuval, tuval.rect());
    EXPECT_EQ(hex(moved.pixel(6, 6)), hex(rgbOf(clRed)));
    EXPECT_EQ(hex(moved.pixel(10, 8)), hex(block(10, 8)));
    release(6, 6);
    EXPECT_COLOR(at(6, 6), clRed);
    // The frame's lower left corner: its column still comes from the press at (1, 1), which the
    // two undos did not reset.
    EXPECT_COLOR(at(1, 6), clRed);
    EXPECT_EQ(tuval.Onizleme(), nullptr);
}

// ---- two device pixels per pixel ----------------------------------------------------------------

class HighDpiRenderTest : public RenderTest, public ::testing::WithParamInterface<int> { };

TEST_P(HighDpiRenderTest, BlocksStayExactInDevicePixels)
{
    const int z = GetParam();
    tuval.SetZum(z);
    const QImage image = renderRegion(tuval, tuval.rect(), 2);
    ASSERT_EQ(image.size(), QSize(24 * z, 18 * z));
    const int d = 2 * z; // device pixels per image pixel
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Device pixels are divided by twice the zoom, which block() does not do: at zoom 3
            // six of them share a colour, and device column 13 shows image pixel 2.
            const QRgb want = rgbOf(patternColor(x / d, y / d));
            const QRgb got = image.pixel(x, y) | 0xFF000000u;
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << "device pixel (" << x << ", " << y << "): " << hex(got)
                              << ", expected " << hex(want);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_P(HighDpiRenderTest, PartialRepaintKeepsBlocksAligned)
{
    const int z = GetParam();
    tuval.SetZum(z);
    // At zooms above 1 the clip starts inside a block: at zoom 3 its corner is control (4, 5),
    // within image pixel (1, 1).
    const QRect clip(z + 1, z + 2, 3 * z, 2 * z + 1);
    const QImage image = renderRegion(tuval, clip, 2);
    const int d = 2 * z;
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The loop counts from the clip's corner, so that corner is added in device pixels. At
            // zoom 3 the first column is 2 * 4 = 8, and 8 / 6 gives image pixel 1.
            const int dx = 2 * clip.left() + x, dy = 2 * clip.top() + y;
            const QRgb want = rgbOf(patternColor(dx / d, dy / d));
            if ((image.pixel(x, y) | 0xFF000000u) != want)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// These zooms lie below 8, so no grid is drawn and the pattern's colour is expected everywhere.
INSTANTIATE_TEST_SUITE_P(Zooms, HighDpiRenderTest, ::testing::Values(1, 3, 5),
    [](const ::testing::TestParamInfo<int>& info) { return "zoom" + std::to_string(info.param); });

// ---- the grid on scaled screens ---------------------------------------------------------------

struct GridScreen {
    const char* name;
    qreal ratio;
    int zoom;
};

// GoogleTest finds this function through the type's namespace and prints the name in place of the
// struct's raw bytes.
void PrintTo(const GridScreen& value, std::ostream* os) { *os << value.name; }

class GridOnScaledScreen : public RenderTest, public ::testing::WithParamInterface<GridScreen> { };

// Every grid line is one device pixel wide, vertical and horizontal alike, on the first device
// column and row of each block; the rest of each block keeps the image pixel's colour.
TEST_P(GridOnScaledScreen, LinesAreOneDevicePixelWide)
{
    const GridScreen& g = GetParam();
    tuval.SetZum(g.zoom);
    const QImage image = renderRegion(tuval, tuval.rect(), g.ratio);
    // The conversion would cut off a fraction, so the table may hold only pairs with a whole
    // product, such as 1.25 * 8 = 10 or 1.5 * 8 = 12. Inside this test the name hides RenderTest's
    // block().
    const int block = int(g.zoom * g.ratio); // device pixels per image pixel, whole here
    ASSERT_EQ(image.width(), 12 * block);
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb want = (x % block == 0 || y % block == 0)
                ? grid
                : rgbOf(patternColor(x / block, y / block));
            if ((image.pixel(x, y) | 0xFF000000u) != want && wrong++ < 5)
                ADD_FAILURE() << "device pixel (" << x << ", " << y
                              << "): " << hex(image.pixel(x, y)) << ", expected " << hex(want);
        }
    EXPECT_EQ(wrong, 0);
}

// A new entry needs a zoom of at least 8, because the test expects grid lines in every case.
INSTANTIATE_TEST_SUITE_P(Ratios, GridOnScaledScreen,
    ::testing::Values(GridScreen { "ratio_1_5_zoom_8", 1.5, 8 },
        GridScreen { "ratio_1_5_zoom_16", 1.5, 16 }, GridScreen { "ratio_2_zoom_8", 2, 8 },
        GridScreen { "ratio_2_zoom_16", 2, 16 }, GridScreen { "ratio_1_25_zoom_8", 1.25, 8 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
