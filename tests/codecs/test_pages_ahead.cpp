// SPDX-License-Identifier: GPL-3.0-or-later
// Faulting a block's pages in from its end while the decoder writes it from its start changes
// none of what the decoder wrote, wherever the two meet; a range that ends inside a page is
// touched only within itself (the sanitizer build sees any byte past the block).
#include "platform_pages_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

std::uint8_t patternAt(std::size_t i) { return std::uint8_t(i * 131 + 7) | 1; }

TEST(PagesAhead, WritesBesideItAllStand)
{
    constexpr std::size_t size = (std::size_t(48) << 20) + 1234;
    for (int pass = 0; pass < 3; ++pass) {
        // Fresh memory each pass, so that the pages are faulted while both run.
        const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
        std::uint8_t* const range = block.get();
        {
            const PagesAhead ahead({ { range, size } });
            for (std::size_t i = 0; i < size; ++i)
                range[i] = patternAt(i);
        }
        std::size_t changed = 0;
        for (std::size_t i = 0; i < size; ++i)
            changed += range[i] != patternAt(i);
        EXPECT_EQ(changed, 0u) << "pass " << pass;
    }
}

} // namespace
