// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas widget: a full repaint of a 1920 x 1080 view at zoom 1, 2, 8 and 16 and in the
// reduced view at 1/2, 1/4, 1/8 and 1/16 and at the whole divisors a fit to the window picks
// (1/3, 1/5, 1/7, 1/12, 1/100), on a 4000 x 3000 and on a 16000 x 16000 image, and one
// brush segment on the large image, each beside a memcpy of the view's bytes. x_memcpy is the
// operation's time as a multiple of that copy; a repaint should cost the same on both images, since
// only the view is painted, and about the same again with the whole image lifted as a floating
// selection. In the reduced view, the rows after a brush segment and after an undo and redo show
// what refreshing the reduced copy costs: the segment's tiles, or every tile in view. The step
// rows time a step (a 500 x 500 fill, a brush stroke, inverting the image) and its undo apart,
// each with the repaint of what it changed, at every zoom: a fill should cost about the same on
// both images, an undo no more than its step, and a whole-image undo about a repaint of the view.
#include "bench_pictures.h"
#include "bench_timing.h"
#include "u_vodra_islem.h"
#include "u_vodra_tuval.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QRegion>

namespace {

using bench::Clock;
using bench::secondsSince;

constexpr int viewW = 1920;
constexpr int viewH = 1080;
constexpr std::size_t viewBytes = std::size_t(viewW) * viewH * 4;

// A copy of the view's bytes between two buffers whose pages are mapped, timed right after each
// repaint so that both see the same load on the machine.
double memcpySeconds()
{
    static std::vector<std::uint8_t> from(viewBytes, 1), to(viewBytes, 2);
    const auto start = Clock::now();
    std::memcpy(to.data(), from.data(), viewBytes);
    benchmark::DoNotOptimize(to.data());
    return secondsSince(start);
}

// The region the fill rows fill: 500 x 500 pixels of one colour in the middle of the image,
// framed by one pixel of another.
constexpr int fillSide = 500;

TRect fillRegion(int w, int h)
{
    return TRect { w / 2 - fillSide / 2, h / 2 - fillSide / 2, w / 2 + fillSide / 2,
        h / 2 + fillSide / 2 };
}

// One canvas per image size, made once: the large one holds a 1 GiB document.
TVodraTuval& canvasOf(int w, int h)
{
    static std::unique_ptr<TVodraTuval> small, large;
    std::unique_ptr<TVodraTuval>& slot = w > 4000 ? large : small;
    if (!slot) {
        std::unique_ptr<TBitmap> image = bench::pattern(bench::Size { w, h });
        TCanvas& c = image->Canvas();
        c.Brush.Color = clBlack;
        c.FillRect(fillRegion(w, h).Inflated(1));
        c.Brush.Color = clWhite;
        c.FillRect(fillRegion(w, h));
        slot = std::make_unique<TVodraTuval>();
        slot->ResmiAta(std::move(image));
    }
    return *slot;
}

// total: the operation's seconds; copies: the seconds of the memcpy timed beside each run.
void reportRatio(benchmark::State& state, double total, double copies)
{
    state.counters["x_memcpy"] = total / copies;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(viewBytes));
}

// Positive: a zoom; negative: the reduced view at that divisor.
void setZoom(TVodraTuval& tuval, int zoom)
{
    if (zoom < 0)
        tuval.setReducedDivisor(-zoom);
    else
        tuval.SetZum(zoom);
}

// A view in the middle of the magnified or reduced image, as a scrolled window would show it,
// painted once outside the timing; `before` runs before each timed repaint, inside the timing.
void repaintAfter(benchmark::State& state, int w, int h, const std::function<void()>& before)
{
    TVodraTuval& tuval = canvasOf(w, h);
    setZoom(tuval, int(state.range(0)));
    const QRect view(std::max(0, tuval.width() / 2 - viewW / 2),
        std::max(0, tuval.height() / 2 - viewH / 2), viewW, viewH);
    QImage target(viewW, viewH, QImage::Format_RGB32);
    target.fill(0);
    tuval.render(&target, QPoint(), QRegion(view));
    double total = 0, copies = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (before)
            before();
        tuval.render(&target, QPoint(), QRegion(view));
        benchmark::DoNotOptimize(target.constBits());
        total += secondsSince(start);
        copies += memcpySeconds();
    }
    reportRatio(state, total, copies);
    tuval.SetZum(1);
}

void repaint(benchmark::State& state, int w, int h) { repaintAfter(state, w, h, {}); }

// The whole image lifted: the view shows the floating bitmap and the marquee round it.
void BM_Repaint_16000x16000_Floating(benchmark::State& state)
{
    TVodraTuval& tuval = canvasOf(16000, 16000);
    tuval.TumunuSec();
    tuval.SecimeDonustur([](TBitmap&) { return std::unique_ptr<TBitmap>(); });
    repaint(state, 16000, 16000);
    tuval.GeriAl();
}

void BM_Repaint_4000x3000(benchmark::State& state) { repaint(state, 4000, 3000); }
void BM_Repaint_16000x16000(benchmark::State& state) { repaint(state, 16000, 16000); }

// In the reduced view, a brush segment in the middle of the view, then the repaint: the tiles it
// touched are reduced again first.
void BM_RepaintAfterBrushSegment_16000x16000(benchmark::State& state)
{
    TVodraTuval& tuval = canvasOf(16000, 16000);
    tuval.SetArac(arFirca);
    tuval.SetKalinlik(2);
    setZoom(tuval, int(state.range(0)));
    const int cx = tuval.width() / 2, cy = tuval.height() / 2;
    tuval.MouseDown(mbLeft, ssLeft, cx, cy);
    int i = 0;
    repaintAfter(state, 16000, 16000, [&] {
        const int x = (i++ & 1) ? cx : cx + 20;
        tuval.MouseMove(ssLeft, x, cy + (i & 15));
    });
    tuval.MouseUp(mbLeft, 0, cx, cy);
    tuval.GeriAl();
}

// In the reduced view, undo and redo (which swap whole bitmaps), then the repaint: every tile in
// view is reduced again from the image, which at 1/16 is the whole 1 GiB picture.
void BM_RepaintAfterUndoRedo_16000x16000(benchmark::State& state)
{
    TVodraTuval& tuval = canvasOf(16000, 16000);
    tuval.IslemUygula([](TBitmap&) {}); // one undo step to move back and forth over
    repaintAfter(state, 16000, 16000, [&] {
        tuval.GeriAl();
        tuval.Yinele();
    });
    tuval.GeriAl();
}

// A brush stroke of width 5 going back and forth over 100 pixels: one segment per iteration.
void BM_BrushSegment_16000x16000(benchmark::State& state)
{
    TVodraTuval& tuval = canvasOf(16000, 16000);
    tuval.SetZum(1);
    tuval.SetArac(arFirca);
    tuval.SetKalinlik(2);
    tuval.MouseDown(mbLeft, ssLeft, 8000, 8000); // the snapshot is taken here, outside the timing
    double total = 0, copies = 0;
    int i = 0;
    for (auto _ : state) {
        const int x = (i++ & 1) ? 8000 : 8100;
        const auto start = Clock::now();
        tuval.MouseMove(ssLeft, x, 8000 + (i & 63));
        total += secondsSince(start);
        copies += memcpySeconds();
    }
    tuval.MouseUp(mbLeft, 0, 8000, 8000);
    tuval.GeriAl();
    reportRatio(state, total, copies);
}

// Control pixels of image point (x, y) at the canvas's zoom.
QPoint controlPoint(const TVodraTuval& tuval, int x, int y)
{
    if (tuval.reducedDivisor() > 1)
        return QPoint(x / tuval.reducedDivisor(), y / tuval.reducedDivisor());
    return QPoint(x * tuval.Zum(), y * tuval.Zum());
}

// The control pixels that show image rectangle r.
QRect controlRect(const TVodraTuval& tuval, const TRect& r)
{
    const QPoint from = controlPoint(tuval, r.Left, r.Top);
    const int d = tuval.reducedDivisor(), z = tuval.Zum();
    const QPoint to = d > 1 ? QPoint((r.Right + d - 1) / d, (r.Bottom + d - 1) / d)
                            : QPoint(r.Right * z, r.Bottom * z);
    return QRect(from, to - QPoint(1, 1));
}

// A step and its undo, each followed by the repaint of what it changed (image pixels `changed`)
// within a view in the middle of the image, then by the repaint of the whole view, as the window
// repaints after every change; timed beside a memcpy of the view's bytes. step_ms and undo_ms
// count the step (undo) and the repaint of what it changed, step_view_ms and undo_view_ms add the
// repaint of the view, repaint_ms is the view repainted with nothing changed; step_x_memcpy and
// undo_x_memcpy are step_ms and undo_ms as multiples of the copy.
void stepAndUndo(
    benchmark::State& state, int w, int h, const TRect& changed, const std::function<void()>& step)
{
    TVodraTuval& tuval = canvasOf(w, h);
    setZoom(tuval, int(state.range(0)));
    const QRect view(std::max(0, tuval.width() / 2 - viewW / 2),
        std::max(0, tuval.height() / 2 - viewH / 2), viewW, viewH);
    const QRect shown = view & controlRect(tuval, changed);
    QImage target(viewW, viewH, QImage::Format_RGB32);
    target.fill(0);
    const auto repaint = [&](const QRect& area) {
        tuval.render(&target, QPoint(), QRegion(area));
        benchmark::DoNotOptimize(target.constBits());
    };
    repaint(view);
    double steps = 0, stepViews = 0, undos = 0, undoViews = 0, repaints = 0, copies = 0;
    for (auto _ : state) {
        steps += bench::secondsOf([&] {
            step();
            repaint(shown);
        });
        stepViews += bench::secondsOf([&] { repaint(view); });
        undos += bench::secondsOf([&] {
            tuval.GeriAl();
            repaint(shown);
        });
        undoViews += bench::secondsOf([&] { repaint(view); });
        repaints += bench::secondsOf([&] { repaint(view); });
        copies += memcpySeconds();
    }
    const double n = double(state.iterations());
    state.counters["step_ms"] = steps / n * 1e3;
    state.counters["step_view_ms"] = (steps + stepViews) / n * 1e3;
    state.counters["undo_ms"] = undos / n * 1e3;
    state.counters["undo_view_ms"] = (undos + undoViews) / n * 1e3;
    state.counters["repaint_ms"] = repaints / n * 1e3;
    state.counters["step_x_memcpy"] = steps / copies;
    state.counters["undo_x_memcpy"] = undos / copies;
    tuval.SetZum(1);
}

// A fill of the 500 x 500 region in the middle of the image, then its undo.
void fillAndUndo(benchmark::State& state, int w, int h)
{
    TVodraTuval& tuval = canvasOf(w, h);
    tuval.SetArac(arDolgu);
    tuval.SetRenk1(clRed);
    stepAndUndo(state, w, h, fillRegion(w, h), [&] {
        const QPoint p = controlPoint(tuval, w / 2, h / 2);
        tuval.MouseDown(mbLeft, ssLeft, p.x(), p.y());
        tuval.MouseUp(mbLeft, 0, p.x(), p.y());
    });
}

void BM_FillAndUndo_4000x3000(benchmark::State& state) { fillAndUndo(state, 4000, 3000); }
void BM_FillAndUndo_16000x16000(benchmark::State& state) { fillAndUndo(state, 16000, 16000); }

// A brush stroke of width 5 across 400 image pixels in the middle of the image, then its undo.
void BM_StrokeAndUndo_16000x16000(benchmark::State& state)
{
    TVodraTuval& tuval = canvasOf(16000, 16000);
    tuval.SetArac(arFirca);
    tuval.SetKalinlik(2);
    const TPoint from { 7800, 8300 }, to { 8200, 8340 };
    stepAndUndo(state, 16000, 16000, PointsRect(from, to).Inflated(4), [&] {
        const QPoint a = controlPoint(tuval, from.X, from.Y);
        const QPoint b = controlPoint(tuval, to.X, to.Y);
        tuval.MouseDown(mbLeft, ssLeft, a.x(), a.y());
        for (int i = 1; i <= 8; ++i)
            tuval.MouseMove(
                ssLeft, a.x() + (b.x() - a.x()) * i / 8, a.y() + (b.y() - a.y()) * i / 8);
        tuval.MouseUp(mbLeft, 0, b.x(), b.y());
    });
}

// Inverting the whole image, then its undo: the undo's repaint against repaint_ms, the repaint
// of the view alone.
void BM_InvertAndUndo_16000x16000(benchmark::State& state)
{
    TVodraTuval& tuval = canvasOf(16000, 16000);
    stepAndUndo(
        state, 16000, 16000, TRect { 0, 0, 16000, 16000 }, [&] { tuval.IslemUygula(TersRenk); });
}

// Arguments: the zoom, or minus the divisor of the reduced view (-4 is 25 %).
void everyZoom(benchmark::internal::Benchmark* bench)
{
    for (int zoom : { 1, 2, 8, 16, -2, -4, -8, -16 })
        bench->Arg(zoom);
}

// The zoom keys' steps and divisors that are no power of two, as a fit to the window picks them.
void everyZoomAndWholeDivisors(benchmark::internal::Benchmark* bench)
{
    everyZoom(bench);
    for (int divisor : { 3, 5, 7, 12, 100 })
        bench->Arg(-divisor);
}

BENCHMARK(BM_Repaint_4000x3000)->Apply(everyZoomAndWholeDivisors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint_16000x16000)->Apply(everyZoomAndWholeDivisors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint_16000x16000_Floating)
    ->Arg(1)
    ->Arg(16)
    ->Arg(-2)
    ->Arg(-16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintAfterBrushSegment_16000x16000)
    ->Arg(-2)
    ->Arg(-7)
    ->Arg(-16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintAfterUndoRedo_16000x16000)
    ->Arg(-2)
    ->Arg(-7)
    ->Arg(-16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushSegment_16000x16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillAndUndo_4000x3000)
    ->Apply(everyZoomAndWholeDivisors)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAndUndo_16000x16000)
    ->Apply(everyZoomAndWholeDivisors)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeAndUndo_16000x16000)
    ->Arg(1)
    ->Arg(-7)
    ->Arg(-16)
    ->Arg(-100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvertAndUndo_16000x16000)
    ->Arg(1)
    ->Arg(-2)
    ->Arg(-7)
    ->Arg(-16)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
