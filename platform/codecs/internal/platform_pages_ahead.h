// SPDX-License-Identifier: GPL-3.0-or-later
// Fresh memory costs a page fault and a page of zeros the first time each page is written, and
// a decoder writes its picture's 32-bit pixels only once. PagesAhead faults the pages of a block
// in on a thread of its own, changing none of its bytes, from the block's end towards its start
// while the decoder writes it from the start: the two meet somewhere in the middle, having
// shared the faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

struct PageRange {
    std::uint8_t* begin;
    std::size_t size;
};

class PagesAhead {
public:
    // Ranges below a few megabytes are not worth a thread and are left to the caller's faults,
    // as is everything when no thread can start.
    explicit PagesAhead(std::vector<PageRange> ranges);
    // Waits for the thread.
    ~PagesAhead();
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

private:
    std::thread worker;
};
