// Wall-clock timing for the benchmark programs that time two things side by side.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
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

} // namespace bench
