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
