// Whole-image transforms: mirrors, rotations, inversion and greyscale. Pixels move as whole
// 32-bit words, so alpha travels with its pixel and colour work runs at memory speed.
#include "u_vodra_islem.h"
#include "u_vodra_islem_ic.h"

#include <algorithm>
#include <cstring>
#include <vector>

using vodra_islem::pixelRow;

namespace {

// Rotation works in square tiles so that both the rows read and the rows written stay in cache;
// a plain loop touches a new cache line (and often a new page) for every pixel of a column.
constexpr int rotationTile = 64;

// Swaps row a with the mirror image of row b (a may equal b: that row is mirrored in place).
void swapMirrored(std::uint32_t* a, std::uint32_t* b, int w)
{
    if (a == b) {
        std::reverse(a, a + w);
        return;
    }
    for (int i = 0; i < w; ++i)
        std::swap(a[i], b[w - 1 - i]);
}

} // namespace

void YatayCevir(TBitmap& Bmp)
{
    Bmp.SetPixelFormat(pf32bit);
    const int w = Bmp.Width();
    for (int y = 0; y < Bmp.Height(); ++y) {
        std::uint32_t* row = pixelRow(Bmp, y);
        std::reverse(row, row + w);
    }
    Bmp.SetModified(true);
}

void DikeyCevir(TBitmap& Bmp)
{
    Bmp.SetPixelFormat(pf32bit);
    const int h = Bmp.Height();
    const std::size_t rowBytes = std::size_t(Bmp.Width()) * 4;
    std::vector<std::uint8_t> temp(rowBytes);
    for (int y = 0; y < h / 2; ++y) {
        std::uint8_t* top = Bmp.ScanLine(y);
        std::uint8_t* bottom = Bmp.ScanLine(h - 1 - y);
        std::memcpy(temp.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, temp.data(), rowBytes);
    }
    Bmp.SetModified(true);
}

// Same pixels as a horizontal then a vertical mirror, in one pass instead of two.
void Dondur180(TBitmap& Bmp)
{
    Bmp.SetPixelFormat(pf32bit);
    const int w = Bmp.Width();
    const int h = Bmp.Height();
    for (int y = 0; y < (h + 1) / 2; ++y)
        swapMirrored(pixelRow(Bmp, y), pixelRow(Bmp, h - 1 - y), w);
    Bmp.SetModified(true);
}

std::unique_ptr<TBitmap> Dondur90(TBitmap& Bmp, bool SaatYonunde)
{
    Bmp.SetPixelFormat(pf32bit);
    const int w = Bmp.Width();
    const int h = Bmp.Height();
    auto d = vodra_islem::bitmapToOverwrite(h, w);
    std::vector<const std::uint32_t*> src(std::size_t(std::max(h, 0)));
    for (int y = 0; y < h; ++y)
        src[std::size_t(y)] = pixelRow(std::as_const(Bmp), y);

    // Destination (dx, dy) takes source (dy, h-1-dx) clockwise, (w-1-dy, dx) otherwise.
    for (int dy0 = 0; dy0 < w; dy0 += rotationTile) {
        const int dy1 = std::min(dy0 + rotationTile, w);
        for (int dx0 = 0; dx0 < h; dx0 += rotationTile) {
            const int dx1 = std::min(dx0 + rotationTile, h);
            for (int dy = dy0; dy < dy1; ++dy) {
                std::uint32_t* out = pixelRow(*d, dy);
                if (SaatYonunde) {
                    for (int dx = dx0; dx < dx1; ++dx)
                        out[dx] = src[std::size_t(h - 1 - dx)][dy];
                } else {
                    const int sx = w - 1 - dy;
                    for (int dx = dx0; dx < dx1; ++dx)
                        out[dx] = src[std::size_t(dx)][sx];
                }
            }
        }
    }
    return d;
}

void TersRenk(TBitmap& Bmp)
{
    Bmp.SetPixelFormat(pf32bit);
    const int w = Bmp.Width();
    for (int y = 0; y < Bmp.Height(); ++y) {
        std::uint32_t* row = pixelRow(Bmp, y);
        for (int x = 0; x < w; ++x)
            row[x] ^= 0x00FFFFFFu;
    }
    Bmp.SetModified(true);
}

void GriTonlama(TBitmap& Bmp)
{
    Bmp.SetPixelFormat(pf32bit);
    const int w = Bmp.Width();
    for (int y = 0; y < Bmp.Height(); ++y) {
        std::uint32_t* row = pixelRow(Bmp, y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t g
                = (77 * ((p >> 16) & 0xFF) + 150 * ((p >> 8) & 0xFF) + 29 * (p & 0xFF)) >> 8;
            row[x] = (p & 0xFF000000u) | (g * 0x010101u);
        }
    }
    Bmp.SetModified(true);
}
