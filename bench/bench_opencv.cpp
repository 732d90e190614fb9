// SPDX-License-Identifier: GPL-3.0-or-later
// The image operations that have an OpenCV counterpart, each run interleaved with OpenCV 4
// (cv::setNumThreads(1)) on the same pixels, so both see the same load on the machine.
// x_opencv is our time divided by OpenCV's; x_memcpy and opencv_x_memcpy are each time as a
// multiple of a memcpy of the same bytes timed beside them. Built only where OpenCV is found.
#include "bench_pictures.h"
#include "bench_timing.h"
#include "u_vodra_islem.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using bench::secondsOf;
using bench::Size;

// A memcpy of `bytes` between two buffers whose pages are already mapped.
class Copy {
public:
    explicit Copy(std::size_t bytes)
        : from(bytes, 1)
        , to(bytes, 2)
    {
    }
    void operator()() { std::memcpy(to.data(), from.data(), from.size()); }

private:
    std::vector<std::uint8_t> from, to;
};

// Each iteration runs ours, OpenCV's and the memcpy once, in turn; both operations run once
// untimed first.
void versus(benchmark::State& state, std::size_t bytes, const std::function<void()>& ours,
    const std::function<void()>& theirs)
{
    Copy copy(bytes);
    ours();
    theirs();
    double oursTotal = 0, theirsTotal = 0, copyTotal = 0;
    for (auto _ : state) {
        oursTotal += secondsOf(ours);
        theirsTotal += secondsOf(theirs);
        copyTotal += secondsOf(copy);
    }
    state.counters["ours_ms"] = 1000 * oursTotal / double(state.iterations());
    state.counters["opencv_ms"] = 1000 * theirsTotal / double(state.iterations());
    state.counters["x_opencv"] = oursTotal / theirsTotal;
    state.counters["x_memcpy"] = oursTotal / copyTotal;
    state.counters["opencv_x_memcpy"] = theirsTotal / copyTotal;
}

// OpenCV's view of a 32-bit bitmap: one channel of 32-bit words or four of bytes.
cv::Mat matOf(TBitmap& bmp, int type)
{
    return cv::Mat(
        bmp.Height(), bmp.Width(), type, bmp.ScanLine(0), std::size_t(bmp.BytesPerLine()));
}

// Bilinear resize. Ours returns a new image, as the resize command asks for; OpenCV gets its
// fastest case, a destination kept from the run before, so it pays for no memory of its own.
void resize(benchmark::State& state, Size from, Size to)
{
    auto bmp = bench::pattern(from);
    const cv::Mat src = matOf(*bmp, CV_8UC4);
    cv::Mat dst;
    versus(
        state, to.bytes(), [&] { benchmark::DoNotOptimize(Boyutlandir(*bmp, to.w, to.h).get()); },
        [&] {
            cv::resize(src, dst, cv::Size(to.w, to.h), 0, 0, cv::INTER_LINEAR);
            benchmark::DoNotOptimize(dst.data);
        });
}

// Both fill the maze's corridors from a corner, each turning the other's colour back; with one
// 32-bit channel OpenCV compares the same words (every alpha is 255).
void mazeFill(benchmark::State& state, Size s)
{
    auto bmp = bench::maze(s);
    cv::Mat words = matOf(*bmp, CV_32SC1);
    versus(
        state, s.bytes(), [&] { DolguUygula(*bmp, 1, 1, clBlack, 0); },
        [&] {
            cv::floodFill(words, cv::Point(1, 1), cv::Scalar(double(std::int32_t(0xFFFFFFFFu))),
                nullptr, cv::Scalar(), cv::Scalar(), 4);
        });
}

void BM_Boyutlandir_4000x3000_to_2000x1500(benchmark::State& state)
{
    resize(state, { 4000, 3000 }, { 2000, 1500 });
}

void BM_DolguUygula_maze_4000x3000(benchmark::State& state) { mazeFill(state, { 4000, 3000 }); }

BENCHMARK(BM_Boyutlandir_4000x3000_to_2000x1500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DolguUygula_maze_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
