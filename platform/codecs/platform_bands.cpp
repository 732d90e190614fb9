// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_bands.h"

#include "platform_ordered_work.h"

#include <future>
#include <vector>

namespace {

constexpr int maxBands = 8;
constexpr int leastRowsPerBand = 256;

} // namespace

void inBands(int rows, const std::function<void(int, int)>& work)
{
    const int bands = threadsFor(maxBands, std::size_t(rows / leastRowsPerBand));
    std::vector<std::future<void>> others;
    // Deferred, so run here after all, when no thread can be started.
    for (int band = 1; band < bands; ++band)
        others.push_back(std::async(std::launch::async | std::launch::deferred, work,
            rows * band / bands, rows * (band + 1) / bands));
    work(0, rows / bands);
    for (std::future<void>& other : others)
        other.get();
}
