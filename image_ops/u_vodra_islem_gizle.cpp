// SPDX-License-Identifier: GPL-3.0-or-later
// Hiding a region: big square blocks of mean colour, so that what was under them cannot be read
// back. Sums run in 64 bits: a block of a whole large picture holds far more than 2^24 pixels.
#include "u_vodra_bolme.h"
#include "u_vodra_islem.h"
#include "u_vodra_islem_ic.h"

#include <algorithm>
#include <vector>

using vodra_islem::pixelRow;

namespace {

struct ChannelSums {
    std::uint64_t b = 0, g = 0, r = 0;
};

// sum / count to the nearest integer, halves to the even neighbour.
std::uint32_t roundedMean(std::uint64_t sum, std::uint64_t count)
{
    const std::uint64_t q = sum / count;
    const std::uint64_t twice = 2 * (sum - q * count);
    return std::uint32_t(q + (twice > count || (twice == count && (q & 1))));
}

// Adds pixels [from, to) of a row to one block's sums; each channel of a row stays below 2^32.
void addPixels(const std::uint32_t* row, int from, int to, ChannelSums& sums)
{
    std::uint32_t b = 0, g = 0, r = 0;
    for (int x = from; x < to; ++x) {
        b += row[x] & 0xFF;
        g += (row[x] >> 8) & 0xFF;
        r += (row[x] >> 16) & 0xFF;
    }
    sums.b += b;
    sums.g += g;
    sums.r += r;
}

} // namespace

int hidingBlockSide(int Gen, int Yuk)
{
    const int shorter = std::max(std::min(Gen, Yuk), 1);
    return std::max(8, int(ceilDiv(shorter, 3)));
}

void hideBlocks(TBitmap& Bmp, const TRect& Bolge, int Kenar)
{
    Bmp.SetPixelFormat(pf32bit);
    const TRect R = IntersectRect(Bolge, Bmp.BoundsRect());
    if (R.IsEmpty())
        return;
    const int side = std::max(Kenar, 1);
    // Block columns and rows from Bolge's corner that reach into R.
    const auto blockStart = [side](int origin, int at) {
        return int(origin + floorDiv(std::int64_t(at) - origin, side) * side);
    };
    const int firstX = blockStart(Bolge.Left, R.Left);
    std::vector<ChannelSums> sums;
    for (int top = blockStart(Bolge.Top, R.Top); top < R.Bottom; top += side) {
        const int y0 = std::max(top, R.Top), y1 = std::min(top + side, R.Bottom);
        sums.assign(std::size_t(ceilDiv(R.Right - firstX, side)), ChannelSums {});
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* row = pixelRow(Bmp, y);
            for (std::size_t i = 0; i < sums.size(); ++i) {
                const int left = firstX + int(i) * side;
                addPixels(row, std::max(left, R.Left), std::min(left + side, R.Right), sums[i]);
            }
        }
        for (std::size_t i = 0; i < sums.size(); ++i) {
            const int left = firstX + int(i) * side;
            const int x0 = std::max(left, R.Left), x1 = std::min(left + side, R.Right);
            const std::uint64_t count = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
            const std::uint32_t word = 0xFF000000u | (roundedMean(sums[i].r, count) << 16)
                | (roundedMean(sums[i].g, count) << 8) | roundedMean(sums[i].b, count);
            for (int y = y0; y < y1; ++y)
                std::fill(pixelRow(Bmp, y) + x0, pixelRow(Bmp, y) + x1, word);
        }
    }
    Bmp.SetModified(true);
}
