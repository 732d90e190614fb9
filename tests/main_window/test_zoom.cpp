// SPDX-License-Identifier: GPL-3.0-or-later
// Zoom around a fixed point, the View commands, fitting the picture to the window, Ctrl+wheel
// zoom and wheel scrolling.
#include "shown_form.h"
#include "widget_mouse.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace {

class Zoom : public ShownForm {
protected:
    void SetUp() override
    {
        ShownForm::SetUp();
        // A view exactly 600 wide, as in the worked example; the 800 x 600 image overflows it,
        // so both scroll bars are there from the start and the view keeps its size.
        for (int i = 0; i < 3 && viewport()->width() != 600; ++i) {
            form->resize(form->width() + 600 - viewport()->width(), form->height());
            QApplication::processEvents();
        }
        ASSERT_EQ(viewport()->width(), 600);
    }

    // Resizes the window until the view without scroll bars, as a fitted picture leaves it, is
    // `size`.
    void viewWithoutScrollBars(QSize size)
    {
        for (int i = 0; i < 3 && form->kaydirma()->maximumViewportSize() != size; ++i) {
            const QSize now = form->kaydirma()->maximumViewportSize();
            form->resize(form->size() + size - now);
            QApplication::processEvents();
        }
        ASSERT_EQ(form->kaydirma()->maximumViewportSize(), size);
    }

    // The image column and row under a point of the view, in double precision.
    QPointF imagePointAt(QPoint view) const
    {
        const QPoint origin = canvasOrigin();
        return QPointF(double(view.x() - origin.x()) / tuval().zoomScale(),
            double(view.y() - origin.y()) / tuval().zoomScale());
    }
};

TEST_F(Zoom, ZoomInAnchorsAtTheCentreOfTheView)
{
    const int x = viewport()->width() / 2;
    ASSERT_EQ(x, 300);
    const QPointF before = imagePointAt({ x, 100 });
    EXPECT_EQ(before.x(), 292);
    form->MiYakinlastir(nullptr);
    EXPECT_EQ(tuval().Zum(), 2);
    EXPECT_EQ(hbar()->value(), 292);
    EXPECT_EQ(canvasOrigin().x(), 8 - 292);
    EXPECT_EQ(imagePointAt({ x, 100 }).x(), 292);
    EXPECT_EQ(panel(2), "%200");
}

struct Anchor {
    const char* name;
    int fromZoom, toZoom;
    QPoint scroll; // positions before
    QPoint at; // anchor in the view
    QPoint expectedScroll;
    bool kept = true; // false where clamping moves the point
};

void PrintTo(const Anchor& value, std::ostream* os) { *os << value.name; }

class ZoomAnchor : public Zoom, public ::testing::WithParamInterface<Anchor> { };

TEST_P(ZoomAnchor, KeepsTheImagePointUnderTheAnchor)
{
    const Anchor& a = GetParam();
    tuval().SetZum(a.fromZoom);
    hbar()->setValue(a.scroll.x());
    vbar()->setValue(a.scroll.y());
    ASSERT_EQ(QPoint(hbar()->value(), vbar()->value()), a.scroll);
    const QPointF before = imagePointAt(a.at);
    form->ZumAyarla(a.toZoom, a.at.x(), a.at.y());
    EXPECT_EQ(tuval().Zum(), std::clamp(a.toZoom, 1, 16));
    EXPECT_EQ(QPoint(hbar()->value(), vbar()->value()), a.expectedScroll);
    EXPECT_EQ(canvasOrigin(), QPoint(8, 8) - a.expectedScroll);
    if (!a.kept)
        return;
    const QPointF after = imagePointAt(a.at);
    EXPECT_LE(std::abs(after.x() - before.x()), 0.5);
    EXPECT_LE(std::abs(after.y() - before.y()), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Points, ZoomAnchor,
    ::testing::Values(
        // (300 - 8) * 2 + 8 - 300 = 292, and likewise for rows.
        Anchor { "in_at_300_100", 1, 2, { 0, 0 }, { 300, 100 }, { 292, 92 } },
        // Scrolled by 100, 50 at zoom 2: column (40 - 8 + 100) / 2 = 66, 66 * 4 + 8 - 40 = 232.
        // row (20 - 8 + 50) / 2 = 31, 31 * 4 + 8 - 20 = 112.
        Anchor { "in_scrolled", 2, 4, { 100, 50 }, { 40, 20 }, { 232, 112 } },
        // Out: column (300 - 8 + 400) / 4 = 173, 173 * 2 + 8 - 300 = 54; row 73 gives 54 too.
        Anchor { "out_scrolled", 4, 2, { 400, 200 }, { 300, 100 }, { 54, 54 } },
        // 2.5 * 3 + 8 - 13 = 2.5 turns to 2 (half to even), 1.5 * 3 + 8 - 11 = 1.5 to 2.
        Anchor { "half_to_even", 2, 3, { 0, 0 }, { 13, 11 }, { 2, 2 } },
        // An anchor left of the view (over the tool column) scrolls below 0: clamped to 0.
        Anchor { "clamped_at_zero", 1, 2, { 0, 0 }, { -50, -10 }, { 0, 0 }, false },
        Anchor { "request_clamped_to_16", 8, 99, { 0, 0 }, { 8, 8 }, { 0, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Zoom, ASmallImageStaysAtTheMarginWhenZoomed)
{
    tuval().YeniBos(20, 10);
    form->ZumAyarla(8, 300, 200);
    EXPECT_EQ(tuval().Zum(), 8);
    EXPECT_EQ(hbar()->value(), 0);
    EXPECT_EQ(vbar()->value(), 0);
    EXPECT_EQ(canvasOrigin(), QPoint(8, 8));
    EXPECT_EQ(tuval().size(), QSize(160, 80));
}

// The zoomed canvas no longer fits: scroll bars appear and narrow the view. The clamp must
// use the range of that narrower view, so the image's far corner ends up at the view's corner.
TEST_F(Zoom, ZoomingPastTheViewClampsToTheRangeWithItsNewScrollBars)
{
    tuval().YeniBos(300, 200);
    QApplication::processEvents();
    ASSERT_FALSE(hbar()->isVisible());
    const QPoint corner(viewport()->width() - 1, viewport()->height() - 1);
    form->ZumAyarla(4, corner.x(), corner.y());
    const QSize view = viewport()->size();
    EXPECT_LT(view.width(), corner.x() + 1) << "the vertical scroll bar takes its room at once";
    EXPECT_EQ(hbar()->maximum(), 300 * 4 + 16 - view.width());
    EXPECT_EQ(vbar()->maximum(), 200 * 4 + 16 - view.height());
    EXPECT_EQ(hbar()->value(), hbar()->maximum());
    EXPECT_EQ(vbar()->value(), vbar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(viewport()->size(), view);
    EXPECT_EQ(
        canvasOrigin() + QPoint(300 * 4 + 8, 200 * 4 + 8), QPoint(view.width(), view.height()));
}

TEST_F(Zoom, TheScrollRangeFollowsTheCanvasAtOnce)
{
    form->ZumAyarla(4, 0, 0);
    EXPECT_EQ(hbar()->maximum(), 800 * 4 + 16 - viewport()->width());
    EXPECT_EQ(vbar()->maximum(), 600 * 4 + 16 - viewport()->height());
    tuval().YeniBos(100, 100); // the canvas shrinks: so does the range
    QApplication::processEvents();
    EXPECT_EQ(hbar()->maximum(), 0);
}

TEST_F(Zoom, ViewCommandsStepThroughThePowersOfTwoAndBelowOneHundredPercent)
{
    const std::pair<double, const char*> in[]
        = { { 2, "%200" }, { 4, "%400" }, { 8, "%800" }, { 16, "%1600" }, { 16, "%1600" } };
    for (auto [scale, text] : in) {
        form->MiYakinlastir(nullptr);
        EXPECT_EQ(tuval().zoomScale(), scale);
        EXPECT_EQ(panel(2), text);
    }
    const std::pair<double, const char*> out[]
        = { { 8, "%800" }, { 4, "%400" }, { 2, "%200" }, { 1, "%100" }, { 0.5, "%50" },
              { 0.25, "%25" }, { 0.125, "%12,5" }, { 0.0625, "%6,25" }, { 0.0625, "%6,25" } };
    for (auto [scale, text] : out) {
        form->MiUzaklastir(nullptr);
        EXPECT_EQ(tuval().zoomScale(), scale);
        EXPECT_EQ(panel(2), text);
    }
    const double back[] = { 0.125, 0.25, 0.5, 1, 2 };
    for (double scale : back) {
        form->MiYakinlastir(nullptr);
        EXPECT_EQ(tuval().zoomScale(), scale);
    }
    tuval().SetZum(8);
    form->MiGercekBoyut(nullptr);
    EXPECT_EQ(tuval().Zum(), 1);
    EXPECT_EQ(panel(2), "%100");
    tuval().setReducedDivisor(4);
    form->MiGercekBoyut(nullptr);
    EXPECT_EQ(tuval().zoomScale(), 1);
}

TEST_F(Zoom, ZoomOutFromAnOddZoomHalvesItLikeTheZoomSteps)
{
    tuval().SetZum(3);
    form->MiUzaklastir(nullptr);
    EXPECT_EQ(tuval().zoomScale(), 1);
    form->MiUzaklastir(nullptr);
    EXPECT_EQ(tuval().zoomScale(), 0.5);
}

TEST_F(Zoom, CommandsAtTheLimitsScrollNothingAndRefreshNothing)
{
    const std::pair<double, void (TAnaForm::*)(QObject*)> limits[] = {
        { 16, &TAnaForm::MiYakinlastir },
        { 0.0625, &TAnaForm::MiUzaklastir },
        { 1, &TAnaForm::MiGercekBoyut },
    };
    tuval().YeniBos(12000, 600); // wider than the view even at one sixteenth
    for (auto [scale, command] : limits) {
        form->ZumAyarla(scale, 0, 0);
        hbar()->setValue(37);
        form->durumPaneli(2)->setText("unchanged");
        (form.get()->*command)(nullptr);
        EXPECT_EQ(tuval().zoomScale(), scale);
        EXPECT_EQ(hbar()->value(), 37);
        EXPECT_EQ(panel(2), "unchanged");
    }
}

// ---- Ctrl + wheel -----------------------------------------------------------------------------

struct WheelSteps {
    const char* name;
    int startZoom;
    std::vector<int> deltas;
    std::vector<double> scaleAfterEach;
};

void PrintTo(const WheelSteps& value, std::ostream* os) { *os << value.name; }

class CtrlWheel : public Zoom, public ::testing::WithParamInterface<WheelSteps> { };

TEST_P(CtrlWheel, ZoomsOneStepPerNotchGatheredInOneDirection)
{
    tuval().SetZum(GetParam().startZoom);
    for (std::size_t i = 0; i < GetParam().deltas.size(); ++i) {
        wheel(form->tuval(), { 50, 50 }, GetParam().deltas[i], Qt::ControlModifier);
        EXPECT_EQ(tuval().zoomScale(), GetParam().scaleAfterEach[i]) << "after event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Deltas, CtrlWheel,
    ::testing::Values(WheelSteps { "one_notch_in", 1, { 120 }, { 2 } },
        WheelSteps { "one_notch_out", 4, { -120 }, { 2 } },
        WheelSteps { "notches", 1, { 120, 120, 120, 120, 120 }, { 2, 4, 8, 16, 16 } },
        WheelSteps { "four_quarters", 1, { 30, 30, 30, 30 }, { 1, 1, 1, 2 } },
        WheelSteps { "direction_change_resets", 4, { 60, -60, -60 }, { 4, 4, 2 } },
        WheelSteps { "zero_delta_does_nothing", 4, { 0, 0 }, { 4, 4 } },
        WheelSteps { "zero_does_not_reset", 4, { -60, 0, -60 }, { 4, 4, 2 } },
        WheelSteps { "two_notches_in_one_event", 1, { 240 }, { 4 } },
        WheelSteps { "remainder_carries", 1, { 150, 90 }, { 2, 4 } },
        WheelSteps { "notches_out_below_100", 2, { -120, -120, -120, -120, -120, -120 },
            { 1, 0.5, 0.25, 0.125, 0.0625, 0.0625 } },
        WheelSteps { "back_up_from_a_sixteenth", 1, { -480, 120, 120 }, { 0.0625, 0.125, 0.25 } },
        WheelSteps { "three_halves_to_one_then_below", 3, { -120, -120 }, { 1, 0.5 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Zoom, CtrlWheelAnchorsAtThePointer)
{
    const QPoint at(123, 77);
    const QPointF before = imagePointAt(at);
    wheel(viewport(), at, 120, Qt::ControlModifier);
    EXPECT_EQ(tuval().Zum(), 2);
    EXPECT_EQ(imagePointAt(at), before);
    EXPECT_EQ(hbar()->value(), (123 - 8) * 2 + 8 - 123);
}

// Below 100 % the image point under the anchor stays there too, to within the block a screen
// pixel covers.
TEST_F(Zoom, ZoomingOutKeepsTheImagePointUnderTheAnchor)
{
    tuval().YeniBos(4000, 3000);
    hbar()->setValue(1000);
    vbar()->setValue(800);
    const QPoint at(300, 100);
    const QPointF before = imagePointAt(at); // (1292, 892)
    form->ZumAyarla(0.5, at.x(), at.y());
    EXPECT_EQ(tuval().reducedDivisor(), 2);
    EXPECT_EQ(panel(2), "%50");
    // 1292 * 0.5 + 8 - 300 = 354, and 892 * 0.5 + 8 - 100 = 354.
    EXPECT_EQ(QPoint(hbar()->value(), vbar()->value()), QPoint(354, 354));
    EXPECT_EQ(imagePointAt(at), before);
    form->ZumAyarla(0.25, at.x(), at.y());
    const QPointF after = imagePointAt(at);
    EXPECT_LE(std::abs(after.x() - before.x()), 2);
    EXPECT_LE(std::abs(after.y() - before.y()), 2);
    EXPECT_EQ(panel(2), "%25");
}

struct ScaleRequest {
    const char* name;
    double requested;
    double scale;
};

void PrintTo(const ScaleRequest& value, std::ostream* os) { *os << value.name; }

class ZoomRequest : public Zoom, public ::testing::WithParamInterface<ScaleRequest> { };

TEST_P(ZoomRequest, TakesAStepTheCanvasCanShow)
{
    form->ZumAyarla(GetParam().requested, 10, 10);
    EXPECT_EQ(tuval().zoomScale(), GetParam().scale);
}

INSTANTIATE_TEST_SUITE_P(Requests, ZoomRequest,
    ::testing::Values(ScaleRequest { "whole_three", 3, 3 },
        ScaleRequest { "fraction_above_one_dropped", 2.7, 2 },
        ScaleRequest { "above_sixteen", 40, 16 }, ScaleRequest { "half", 0.5, 0.5 },
        ScaleRequest { "between_a_quarter_and_a_half", 0.3, 0.25 },
        ScaleRequest { "just_below_one", 0.99, 0.5 },
        ScaleRequest { "below_a_sixteenth", 0.01, 0.0625 }, ScaleRequest { "zero", 0, 0.0625 },
        ScaleRequest { "negative", -3, 0.0625 },
        ScaleRequest { "not_a_number", std::nan(""), 0.0625 }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- fit to window -----------------------------------------------------------------------------

struct Fit {
    const char* name;
    int w, h;
    bool nextStepFits; // only when nothing larger exists (zoom 16)
};

void PrintTo(const Fit& value, std::ostream* os) { *os << value.name; }

class FitToWindow : public Zoom, public ::testing::WithParamInterface<Fit> { };

// The whole picture with its margins in view, and one step larger it no longer is: above 100 %
// the next zoom key, below it 1/(k - 1).
TEST_P(FitToWindow, ShowsTheWholePictureAtTheLargestStepThatFits)
{
    const Fit& f = GetParam();
    tuval().YeniBos(f.w, f.h);
    hbar()->setValue(hbar()->maximum());
    form->MiPencereyeSigdir(nullptr);
    QApplication::processEvents();
    const QSize view = viewport()->size();
    const QRect shown(canvasOrigin(), tuval().size());
    EXPECT_TRUE(QRect(QPoint(), view).contains(shown.adjusted(-8, -8, 8, 8)))
        << "shown at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
        << shown.height();
    EXPECT_FALSE(hbar()->isVisible());
    EXPECT_FALSE(vbar()->isVisible());
    if (f.nextStepFits)
        return;
    const int k = tuval().reducedDivisor();
    if (k > 1)
        tuval().setReducedDivisor(k - 1);
    else
        form->MiYakinlastir(nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(hbar()->isVisible() || vbar()->isVisible()) << "one step larger fits too";
}

INSTANTIATE_TEST_SUITE_P(Sizes, FitToWindow,
    ::testing::Values(Fit { "photo_4000x3000", 4000, 3000, false },
        Fit { "view_wide_less_margins", 584, 10, false }, Fit { "one_pixel_wider", 585, 10, false },
        Fit { "tiny_at_1600", 20, 10, true }, Fit { "largest_square", 16000, 16000, false },
        Fit { "wide_strip", 65535, 1, false }, Fit { "tall_strip", 1, 65535, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Zoom, FitToWindowByItsNumbers)
{
    viewWithoutScrollBars({ 600, 400 }); // 584 x 384 within the margins
    const std::pair<QSize, const char*> cases[] = {
        { { 584, 384 }, "%100" }, // exactly the view less its margins
        { { 585, 10 }, "%50" }, { { 10, 385 }, "%50" }, { { 4000, 3000 }, "%12,5" }, // 500 x 375
        { { 20, 10 }, "%1600" }, { { 150, 10 }, "%200" }, // 300 fits, 600 does not
        { { 1752, 10 }, "%33,3" }, { { 1753, 10 }, "%25" }, // 3 x 584 fits at 1/3, one more not
        { { 2920, 10 }, "%20" }, { { 2921, 10 }, "%16,7" }, // 1/5, 1/6
        { { 10, 8832 }, "%4,3" }, // 23 x 384: 4.35 %
        { { 9344, 10 }, "%6,25" }, { { 18688, 10 }, "%3,1" }, // 1/16, 1/32: 3.125 %
        { { 46720, 10 }, "%1,2" }, // 1/80: 1.25 % to one decimal, half to even
        { { 65535, 10 }, "%0,9" }, // 1/113 (0.885 %)
    };
    for (auto [size, text] : cases) {
        tuval().YeniBos(size.width(), size.height());
        form->MiPencereyeSigdir(nullptr);
        EXPECT_EQ(panel(2), text) << size.width() << "x" << size.height();
    }
}

struct FitIn {
    const char* name;
    QSize view; // without scroll bars; 16 less within the margins
    int w, h;
    int divisor; // the largest 1/k at which w x h fits
    const char* text;
    const char* in; // zoom in from there: the next power of two above
    const char* out; // zoom out: the next power of two below, never past 1/16
};

void PrintTo(const FitIn& value, std::ostream* os) { *os << value.name; }

class FitFillsTheWindow : public Zoom, public ::testing::WithParamInterface<FitIn> { };

// A photo and the largest square in a small and a large window: the whole picture in view at
// the largest 1/k, its percent in the status bar, the zoom keys stepping on from there to the
// powers of two; a stroke at 1/k lands on the image pixels under the pointer and shows, and its
// undo shows the picture as it was.
TEST_P(FitFillsTheWindow, AtTheLargestWholeDivisorThatShowsThePicture)
{
    const FitIn& f = GetParam();
    viewWithoutScrollBars(f.view);
    tuval().YeniBos(f.w, f.h);
    form->MiPencereyeSigdir(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(tuval().reducedDivisor(), f.divisor);
    EXPECT_EQ(panel(2), f.text);
    const QSize shown((f.w + f.divisor - 1) / f.divisor, (f.h + f.divisor - 1) / f.divisor);
    EXPECT_EQ(tuval().size(), shown);
    EXPECT_EQ(canvasOrigin(), QPoint(8, 8));
    EXPECT_FALSE(hbar()->isVisible());
    EXPECT_FALSE(vbar()->isVisible());

    WidgetMouse mouse(form->tuval());
    tuval().SetArac(arKalem); // one pixel wide
    mouse.press({ 10, 12 });
    mouse.move({ 30, 12 });
    mouse.release({ 30, 12 });
    const int k = f.divisor;
    EXPECT_EQ(PikselRengi(tuval().Vodra(), 20 * k, 12 * k), clBlack);
    EXPECT_EQ(PikselRengi(tuval().Vodra(), 20 * k, 12 * k - 1), clWhite);
    const QImage drawn = form->tuval()->grab(QRect(20, 11, 1, 2)).toImage();
    EXPECT_NE(drawn.pixel(0, 1) | 0xFF000000u, 0xFFFFFFFFu) << "the stroke is not shown";
    EXPECT_EQ(drawn.pixel(0, 0) | 0xFF000000u, 0xFFFFFFFFu) << "the row above is white";
    tuval().GeriAl();
    const QImage undone = form->tuval()->grab(QRect(20, 12, 1, 1)).toImage();
    EXPECT_EQ(undone.pixel(0, 0) | 0xFF000000u, 0xFFFFFFFFu) << "the undo is not shown";

    form->MiYakinlastir(nullptr);
    EXPECT_EQ(panel(2), f.in) << "in";
    form->MiPencereyeSigdir(nullptr);
    form->MiUzaklastir(nullptr);
    EXPECT_EQ(panel(2), f.out) << "out";
}

// 284 x 184 and 1484 x 1084 within the margins: 4000 / 284 and 3000 / 184 give 15 and 17; 16000 /
// 184 gives 87; 4000 / 1484 and 3000 / 1084 give 3 and 3; 16000 / 1084 gives 15.
INSTANTIATE_TEST_SUITE_P(Windows, FitFillsTheWindow,
    ::testing::Values(
        FitIn { "photo_in_a_small_window", { 300, 200 }, 4000, 3000, 17, "%5,9", "%6,25", "%5,9" },
        FitIn {
            "square_in_a_small_window", { 300, 200 }, 16000, 16000, 87, "%1,1", "%6,25", "%1,1" },
        FitIn { "photo_in_a_large_window", { 1500, 1100 }, 4000, 3000, 3, "%33,3", "%50", "%25" },
        FitIn { "square_in_a_large_window", { 1500, 1100 }, 16000, 16000, 15, "%6,7", "%12,5",
            "%6,25" }),
    [](const auto& info) { return std::string(info.param.name); });

// A strip too tall for the view even at 1/256 is shown at 1/256.
TEST_F(Zoom, FitShowsAPictureThatNeverFitsAtTheSmallestZoom)
{
    viewWithoutScrollBars({ 300, 200 });
    tuval().YeniBos(1, 65535);
    form->MiPencereyeSigdir(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(tuval().reducedDivisor(), 256);
    EXPECT_EQ(tuval().size(), QSize(1, 256));
    EXPECT_EQ(panel(2), "%0,4");
    EXPECT_TRUE(vbar()->isVisible());
}

TEST_F(Zoom, CtrlWheelOverThePaletteStillZooms)
{
    wheel(form->palet(), { 10, 10 }, 120, Qt::ControlModifier);
    EXPECT_EQ(tuval().Zum(), 2);
    wheel(form->aracDugme(0), { 5, 5 }, 120, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tuval().Zum(), 4);
}

TEST_F(Zoom, CtrlAltWheelZooms)
{
    wheel(form->tuval(), { 50, 50 }, 120, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(tuval().Zum(), 2);
}

TEST_F(Zoom, PlainScrollingResetsAHalfGatheredNotch)
{
    wheel(form->tuval(), { 50, 50 }, 60, Qt::ControlModifier);
    wheel(form->tuval(), { 50, 50 }, 60, Qt::NoModifier);
    wheel(form->tuval(), { 50, 50 }, 60, Qt::ControlModifier);
    EXPECT_EQ(tuval().Zum(), 1);
}

// ---- scrolling ------------------------------------------------------------------------------

struct Scroll {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    int delta;
    QPoint angle; // when not just vertical
    QPoint expected; // positions after, from (300, 300)
};

void PrintTo(const Scroll& value, std::ostream* os) { *os << value.name; }

class WheelScroll : public Zoom, public ::testing::WithParamInterface<Scroll> { };

TEST_P(WheelScroll, MovesByTheRawDelta)
{
    tuval().SetZum(2);
    hbar()->setValue(300);
    vbar()->setValue(300);
    wheel(form->tuval(), { 50, 50 }, GetParam().delta, GetParam().modifiers, GetParam().angle);
    EXPECT_EQ(QPoint(hbar()->value(), vbar()->value()), GetParam().expected);
    EXPECT_EQ(tuval().Zum(), 2);
}

INSTANTIATE_TEST_SUITE_P(Modifiers, WheelScroll,
    ::testing::Values(Scroll { "away_scrolls_up", Qt::NoModifier, 120, {}, { 300, 180 } },
        Scroll { "towards_scrolls_down", Qt::NoModifier, -120, {}, { 300, 420 } },
        Scroll { "small_delta_raw", Qt::NoModifier, 7, {}, { 300, 293 } },
        Scroll { "shift_scrolls_left", Qt::ShiftModifier, 120, {}, { 180, 300 } },
        Scroll { "alt_scrolls_vertically", Qt::AltModifier, -40, {}, { 300, 340 } },
        // Only X11 turns Alt+wheel into a sideways wheel (test_zoom_x11.cpp); elsewhere a
        // sideways wheel with Alt is one.
        Scroll { "alt_sideways_wheel", Qt::AltModifier, 0, { -40, 0 }, { 340, 300 } },
        Scroll { "sideways_wheel", Qt::NoModifier, 0, { 90, 0 }, { 210, 300 } },
        Scroll { "clamped_at_top", Qt::NoModifier, 1000, {}, { 300, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Zoom, WheelOverAnyControlOfTheWindowScrollsTheView)
{
    tuval().SetZum(2);
    vbar()->setValue(300);
    wheel(form->palet(), { 5, 5 }, 120, Qt::NoModifier);
    EXPECT_EQ(vbar()->value(), 180);
    wheel(vbar(), { 5, 5 }, 120, Qt::NoModifier); // the scroll bar itself scrolls by the delta too
    EXPECT_EQ(vbar()->value(), 60);
}

// ---- keypad zoom keys ---------------------------------------------------------------------

// Only Qt's X11 shortcut matching misses the keypad items (test_zoom_x11.cpp); elsewhere the
// window leaves keypad keys to Qt's own matching (test_menu.cpp), whose answer a key taken here
// would pre-empt.
TEST_F(Zoom, OffX11TheOverrideStepLeavesKeypadKeysToQt)
{
    tuval().SetZum(2);
    for (Qt::Key key : { Qt::Key_Plus, Qt::Key_Minus }) {
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::ControlModifier | Qt::KeypadModifier,
            key == Qt::Key_Plus ? 86 : 82, 0, 0, key == Qt::Key_Plus ? "+" : "-");
        override.ignore();
        QApplication::sendEvent(form.get(), &override);
        EXPECT_FALSE(override.isAccepted()) << key;
        EXPECT_EQ(tuval().Zum(), 2) << key;
    }
}

} // namespace
