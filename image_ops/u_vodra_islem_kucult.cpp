// SPDX-License-Identifier: GPL-3.0-or-later
// Reduced copies for the reduced view: each pixel is the rounded mean of a block of the image, so
// every image pixel counts in what is shown and one-pixel lines stay visible.
#include "u_vodra_bolme.h"
#include "u_vodra_islem.h"
#include "u_vodra_islem_ic.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <vector>

namespace {

// Blue and red are summed side by side in the two 16-bit halves of one word, green in another
// word: 256 pixels sum to at most 65 280 per channel, so nothing spills. A block of more pixels
// (a side above 16) is summed in bands of rows holding at most 256 of its pixels each, every
// band's sums then added into one 32-bit sum per channel.
constexpr std::uint32_t blueRed = 0x00FF00FFu;
constexpr std::uint32_t green = 0x0000FF00u;
constexpr int packedPixels = 256;
constexpr int largestBlock = 256;

struct PackedSums {
    std::uint32_t br = 0;
    std::uint32_t g = 0;
};

struct BlockSums {
    std::uint32_t b = 0;
    std::uint32_t g = 0;
    std::uint32_t r = 0;

    void add(const PackedSums& p)
    {
        b += p.br & 0xFFFF;
        r += p.br >> 16;
        g += p.g >> 8;
    }
};

// Adds pixels [from, to) of a row into consecutive sums, `side` pixels per sum.
template <int Side>
void addRow(const std::uint32_t* row, int from, int to, int side, PackedSums* sums)
{
    const int step = Side > 0 ? Side : side;
    int x = from;
    for (; x + step <= to; x += step, ++sums) {
        std::uint32_t br = 0, g = 0;
        for (int k = 0; k < step; ++k) {
            br += row[x + k] & blueRed;
            g += row[x + k] & green;
        }
        sums->br += br;
        sums->g += g;
    }
    for (; x < to; ++x) { // the cut block at the image's right edge
        sums->br += row[x] & blueRed;
        sums->g += row[x] & green;
    }
}

using AddRow = void (*)(const std::uint32_t*, int, int, int, PackedSums*);

AddRow addRowFor(int side)
{
    switch (side) {
    case 2:
        return addRow<2>;
    case 3:
        return addRow<3>;
    case 4:
        return addRow<4>;
    case 8:
        return addRow<8>;
    case 16:
        return addRow<16>;
    default:
        return addRow<0>;
    }
}

// Divides block sums by the pixel count of a block, by a shift when the count is a power of two.
struct BlockCount {
    explicit BlockCount(std::uint32_t n)
        : count(n)
        , shift(std::has_single_bit(n) ? std::countr_zero(n) : -1)
    {
    }
    std::uint32_t count;
    int shift;

    // sum / count to the nearest integer, halves to the even neighbour.
    std::uint32_t mean(std::uint32_t sum) const
    {
        const std::uint32_t q = shift >= 0 ? sum >> shift : sum / count;
        const std::uint32_t twice = 2 * (sum - q * count);
        return q + (twice > count || (twice == count && (q & 1)));
    }

    std::uint32_t word(const BlockSums& s) const
    {
        return 0xFF000000u | (mean(s.r) << 16) | (mean(s.g) << 8) | mean(s.b);
    }
};

} // namespace

void reduceBlocks(
    const TBitmap& Kaynak, int Bolen, const TRect& Bolge, TBitmap& Hedef, TPoint Nokta)
{
    if (Kaynak.PixelFormat() != pf32bit || Hedef.PixelFormat() != pf32bit)
        throw std::invalid_argument("reduceBlocks works on 32-bit bitmaps");
    const int side = std::clamp(Bolen, 1, largestBlock);
    const int w = Kaynak.Width();
    const int h = Kaynak.Height();
    // The blocks asked for that exist and land inside the target.
    TRect blocks
        = IntersectRect(Bolge, TRect { 0, 0, int(ceilDiv(w, side)), int(ceilDiv(h, side)) });
    blocks = IntersectRect(blocks,
        TRect { Bolge.Left - Nokta.X, Bolge.Top - Nokta.Y,
            int(std::int64_t(Bolge.Left) - Nokta.X + Hedef.Width()),
            int(std::int64_t(Bolge.Top) - Nokta.Y + Hedef.Height()) });
    if (blocks.IsEmpty())
        return;
    const AddRow add = addRowFor(side);
    const int fromX = blocks.Left * side;
    const int toX = std::min(w, blocks.Right * side);
    const int lastWidth = toX - (blocks.Right - 1) * side; // the last block may be cut
    // Rows of a block summed in one band: all of them while the block holds at most 256 pixels.
    const int band = std::max(1, packedPixels / side);
    std::vector<PackedSums> packed(std::size_t(blocks.Width()));
    std::vector<BlockSums> sums(std::size_t(blocks.Width()));
    for (int by = blocks.Top; by < blocks.Bottom; ++by) {
        std::fill(sums.begin(), sums.end(), BlockSums {});
        const int fromY = by * side;
        const int toY = std::min(h, fromY + side);
        for (int y = fromY; y < toY;) {
            std::fill(packed.begin(), packed.end(), PackedSums {});
            for (const int bandEnd = std::min(toY, y + band); y < bandEnd; ++y)
                add(vodra_islem::pixelRow(Kaynak, y), fromX, toX, side, packed.data());
            for (std::size_t i = 0; i < sums.size(); ++i)
                sums[i].add(packed[i]);
        }
        const std::uint32_t rows = std::uint32_t(toY - fromY);
        std::uint32_t* out = vodra_islem::pixelRow(Hedef, by - Bolge.Top + Nokta.Y)
            + (blocks.Left - Bolge.Left + Nokta.X);
        const std::size_t last = sums.size() - 1;
        const BlockCount full(rows * std::uint32_t(side));
        for (std::size_t i = 0; i < last; ++i)
            out[i] = full.word(sums[i]);
        out[last] = BlockCount(rows * std::uint32_t(lastWidth)).word(sums[last]);
    }
    Hedef.SetModified(true);
}
