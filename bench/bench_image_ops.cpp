// SPDX-License-Identifier: GPL-3.0-or-later
// Every image operation at a small, a large and the largest allowed size, each beside a memcpy
// of the same bytes. The x_memcpy counter is the operation's time as a multiple of that copy.
// The Progress rows run the whole-picture operations with a WorkProgress installed that reads
// the clock at every report, as the window's does, beside the same operation without one;
// x_without is the first time divided by the second.
#include "bench_pictures.h"
#include "bench_timing.h"
#include "platform_progress.h"
#include "u_vodra_islem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

using bench::Clock;
using bench::secondsSince;

using bench::Size;

const Size kSizes[] = { { 800, 600 }, { 4000, 3000 }, { 16000, 16000 } };

// Source and destination of each resize; the bytes written are the destination's.
const std::pair<Size, Size> kResizes[] = {
    { { 800, 600 }, { 1600, 1200 } },
    { { 4000, 3000 }, { 8000, 6000 } },
    { { 4000, 3000 }, { 6000, 4500 } }, // 1.5 times: fractions in thirds, the general kernels
    { { 4000, 3000 }, { 2000, 1500 } },
    { { 4000, 3000 }, { 3000, 2250 } }, // down by 4/3: fractions in thirds
    { { 4000, 3000 }, { 1000, 750 } },
    { { 8000, 8000 }, { 16000, 16000 } },
    { { 16000, 16000 }, { 8000, 8000 } },
    { { 16000, 16000 }, { 16000, 16000 } },
};

// Mean time of a memcpy of `bytes` between two bitmaps whose pages are already mapped, as the
// memcpy_baseline entry of that size measured it.
std::map<std::size_t, double>& memcpyTimes()
{
    static std::map<std::size_t, double> times;
    return times;
}

// For an operation whose baseline did not run (filtered out): measured here the same way.
double memcpySeconds(std::size_t bytes)
{
    if (auto it = memcpyTimes().find(bytes); it != memcpyTimes().end())
        return it->second;
    auto from = BosBitmap(int(bytes / 4), 1, clWhite);
    auto to = BosBitmap(int(bytes / 4), 1, clBlack);
    return memcpyTimes()[bytes]
        = bench::meanMemcpySeconds(to->ScanLine(0), from->ScanLine(0), bytes);
}

// Runs op once untimed (first touches of fresh memory), then once per iteration; returns the
// mean seconds per timed run.
double run(benchmark::State& state, std::size_t bytes, const std::function<void()>& op)
{
    op();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        op();
        benchmark::ClobberMemory();
        total += secondsSince(start);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    return total / double(state.iterations());
}

// Runs op and reports its time as a multiple of a memcpy of `bytes`.
void measure(benchmark::State& state, std::size_t bytes, const std::function<void()>& op)
{
    const double seconds = run(state, bytes, op);
    state.counters["x_memcpy"] = seconds / memcpySeconds(bytes);
}

void add(const std::string& name, std::function<void(benchmark::State&)> body)
{
    benchmark::RegisterBenchmark(name.c_str(), body)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
}

void registerBaselines(Size s)
{
    add("memcpy_baseline/" + s.name(), [s](benchmark::State& state) {
        auto from = bench::pattern(s);
        auto to = BosBitmap(s.w, s.h, clBlack);
        memcpyTimes()[s.bytes()] = run(
            state, s.bytes(), [&] { std::memcpy(to->ScanLine(0), from->ScanLine(0), s.bytes()); });
    });
    // What any operation returning a new image pays on top: fresh pages to fault in.
    add("memcpy_into_new_bitmap/" + s.name(), [s](benchmark::State& state) {
        auto from = bench::pattern(s);
        measure(state, s.bytes(), [&] {
            auto to = std::make_unique<TBitmap>();
            to->SetSize(s.w, s.h);
            std::memcpy(to->ScanLine(0), from->ScanLine(0), s.bytes());
            benchmark::DoNotOptimize(to.get());
        });
    });
}

void registerInPlace(const char* name, void (*op)(TBitmap&), Size s)
{
    add(std::string(name) + "/" + s.name(), [op, s](benchmark::State& state) {
        auto bmp = bench::pattern(s);
        measure(state, s.bytes(), [&] { op(*bmp); });
    });
}

void registerMaking(
    const std::string& name, Size s, std::function<std::unique_ptr<TBitmap>(TBitmap&)> make)
{
    add(name + "/" + s.name(), [s, make](benchmark::State& state) {
        auto bmp = bench::pattern(s);
        measure(state, s.bytes(), [&] { benchmark::DoNotOptimize(make(*bmp).get()); });
    });
}

// The quarter turn as a plain loop, one destination pixel at a time, to show what tiling buys.
std::unique_ptr<TBitmap> plainQuarterTurn(TBitmap& src)
{
    const int w = src.Width();
    const int h = src.Height();
    auto d = std::make_unique<TBitmap>();
    d->SetSize(h, w);
    for (int dy = 0; dy < w; ++dy) {
        auto* out = reinterpret_cast<std::uint32_t*>(d->ScanLine(dy));
        for (int dx = 0; dx < h; ++dx)
            out[dx] = reinterpret_cast<const std::uint32_t*>(src.ScanLine(h - 1 - dx))[dy];
    }
    return d;
}

void registerFill(Size s)
{
    // A single-colour image filled from its centre, alternating colours so every run fills it all.
    add("DolguUygula/" + s.name(), [s](benchmark::State& state) {
        auto bmp = BosBitmap(s.w, s.h, clWhite);
        bool black = true;
        measure(state, s.bytes(), [&] {
            DolguUygula(*bmp, s.w / 2, s.h / 2, black ? clBlack : clWhite, 0);
            black = !black;
        });
    });
}

// A maze of corridors one pixel wide, filled from a corner, alternating colours so that every run
// fills all of its corridors: all short runs and turns.
void registerMazeFill(Size s)
{
    add("DolguUygula_maze/" + s.name(), [s](benchmark::State& state) {
        auto bmp = bench::maze(s);
        bool black = true;
        measure(state, s.bytes(), [&] {
            DolguUygula(*bmp, 1, 1, black ? clBlack : clWhite, 0);
            black = !black;
        });
    });
}

void registerResize(Size from, Size to)
{
    const std::string name = "Boyutlandir/" + from.name() + "_to_" + to.name();
    add(name, [from, to](benchmark::State& state) {
        auto bmp = bench::pattern(from);
        measure(state, to.bytes(),
            [&] { benchmark::DoNotOptimize(Boyutlandir(*bmp, to.w, to.h).get()); });
    });
}

// Reads the clock at each report, as the window's progress does to decide when to repaint.
class ClockedProgress : public WorkProgress {
    void reported() override { benchmark::DoNotOptimize(Clock::now()); }
};

void registerProgressCost(const char* name, Size s, std::function<void(TBitmap&)> op)
{
    add(std::string("Progress/") + name + "/" + s.name(), [s, op](benchmark::State& state) {
        auto bmp = bench::pattern(s);
        op(*bmp); // first touches
        ClockedProgress progress;
        double with = 0, without = 0;
        bool withFirst = true; // the first of a pair meets the colder caches: take turns
        for (auto _ : state) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool reporting = (turn == 0) == withFirst;
                const auto start = Clock::now();
                if (reporting) {
                    const ProgressScope scope(progress);
                    op(*bmp);
                } else {
                    op(*bmp);
                }
                (reporting ? with : without) += secondsSince(start);
            }
            withFirst = !withFirst;
        }
        state.counters["x_without"] = with / without;
    });
}

void registerProgressCosts(Size s)
{
    registerProgressCost("TersRenk", s, TersRenk);
    registerProgressCost("GriTonlama", s, GriTonlama);
    registerProgressCost("YatayCevir", s, YatayCevir);
    registerProgressCost("DikeyCevir", s, DikeyCevir);
    registerProgressCost("Dondur180", s, Dondur180);
    registerProgressCost(
        "Dondur90", s, [](TBitmap& b) { benchmark::DoNotOptimize(Dondur90(b, true).get()); });
    registerProgressCost("Boyutlandir_half", s,
        [s](TBitmap& b) { benchmark::DoNotOptimize(Boyutlandir(b, s.w / 2, s.h / 2).get()); });
    registerProgressCost("Boyutlandir_1.5x", s, [s](TBitmap& b) {
        benchmark::DoNotOptimize(Boyutlandir(b, s.w * 3 / 2, s.h * 3 / 2).get());
    });
}

// The whole image reduced into a level kept from the run before, as the reduced view makes its
// copy: timed beside a memcpy of the image it reads.
void registerReduce(Size s, int side)
{
    add("reduceBlocks_by_" + std::to_string(side) + "/" + s.name(),
        [s, side](benchmark::State& state) {
            auto bmp = bench::pattern(s);
            auto level = BosBitmap((s.w + side - 1) / side, (s.h + side - 1) / side, clBlack);
            const TRect all { 0, 0, level->Width(), level->Height() };
            measure(state, s.bytes(), [&] { reduceBlocks(*bmp, side, all, *level, TPoint {}); });
        });
}

} // namespace

int main(int argc, char** argv)
{
    for (Size s : kSizes) {
        registerBaselines(s);
        registerMaking("BosBitmap", s, [s](TBitmap&) { return BosBitmap(s.w, s.h, clWhite); });
        registerMaking("BitmapKopya", s, [](TBitmap& b) { return BitmapKopya(b); });
        registerMaking("BolgeKopya_whole", s, [s](TBitmap& b) {
            return BolgeKopya(b, TRect { 0, 0, s.w, s.h });
        });
        registerInPlace("YatayCevir", YatayCevir, s);
        registerInPlace("DikeyCevir", DikeyCevir, s);
        registerInPlace("Dondur180", Dondur180, s);
        registerMaking("Dondur90_clockwise", s, [](TBitmap& b) { return Dondur90(b, true); });
        registerMaking(
            "Dondur90_counter_clockwise", s, [](TBitmap& b) { return Dondur90(b, false); });
        registerMaking("plain_loop_quarter_turn_reference", s, plainQuarterTurn);
        registerInPlace("TersRenk", TersRenk, s);
        registerInPlace("GriTonlama", GriTonlama, s);
        registerFill(s);
        registerMazeFill(s);
        for (int side : { 2, 3, 5, 7, 16, 100 })
            registerReduce(s, side);
    }
    registerProgressCosts({ 4000, 3000 });
    for (const auto& [from, to] : kResizes) {
        if (std::none_of(std::begin(kSizes), std::end(kSizes),
                [to](Size s) { return s.bytes() == to.bytes(); }))
            registerBaselines(to);
        registerResize(from, to);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
