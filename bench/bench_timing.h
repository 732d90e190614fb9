// SPDX-License-Identifier: GPL-3.0-or-later
// Wall-clock timing for the benchmark programs that time two things side by side.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seconds op takes, its writes to memory done.
inline double secondsOf(const std::function<void()>& op)
{
    const auto start = Clock::now();
    op();
    benchmark::ClobberMemory();
    return secondsSince(start);
}

// Two jobs timed side by side, one run of each a call, after one untimed run of each: here the
// first big allocations of a process can pay for their pages many times over (the host took the
// memory back), a cost that belongs to neither job.
struct PairedSeconds {
    double ours = 0, bare = 0;
    bool warm = false;
    void time(const std::function<void()>& oursJob, const std::function<void()>& bareJob)
    {
        if (!warm) {
            oursJob();
            bareJob();
            warm = true;
        }
        ours += secondsOf(oursJob);
        bare += secondsOf(bareJob);
    }
};

// The mean seconds of a memcpy of n bytes from one buffer to the other, both touched once first,
// over at least five copies and half a second.
inline double meanMemcpySeconds(void* to, const void* from, std::size_t n)
{
    std::memcpy(to, from, n);
    int runs = 0;
    const auto start = Clock::now();
    do {
        std::memcpy(to, from, n);
        benchmark::ClobberMemory();
        ++runs;
    } while (runs < 5 || secondsSince(start) < 0.5);
    return secondsSince(start) / runs;
}

} // namespace bench
