// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-image transforms: mirrors, rotations, inversion and greyscale. Pixels move as whole
// 32-bit words, so alpha travels with its pixel and colour work runs at memory speed; the
// mirrors and turns are the drawing layer's (platform_turns.h), which the picture loader's
// orientation shares.
#include "platform_progress.h"
#include "u_vodra_islem.h"
#include "u_vodra_islem_ic.h"

#include "platform_turns.h"

#include <emmintrin.h>

using vodra_islem::pixelRow;

namespace {

// The shape of the row-by-row in-place operations: 32-bit first, each row's pixel words through
// rowOp(row, width), Modified last.
template <class RowOp> void eachRowInPlace(TBitmap& bmp, RowOp rowOp)
{
    bmp.SetPixelFormat(pf32bit);
    const int w = bmp.Width();
    for (int y = 0; y < bmp.Height(); ++y) {
        rowOp(pixelRow(bmp, y), w);
        reportRows(y + 1, bmp.Height());
    }
    bmp.SetModified(true);
}

void turnAndMark(TBitmap& bmp, PixelTurn turn)
{
    bmp.SetPixelFormat(pf32bit);
    turnInPlace(bmp, turn);
    bmp.SetModified(true);
}

} // namespace

void YatayCevir(TBitmap& Bmp) { turnAndMark(Bmp, PixelTurn::MirrorLeftRight); }

void DikeyCevir(TBitmap& Bmp) { turnAndMark(Bmp, PixelTurn::MirrorTopBottom); }

void Dondur180(TBitmap& Bmp) { turnAndMark(Bmp, PixelTurn::Turn180); }

std::unique_ptr<TBitmap> Dondur90(TBitmap& Bmp, bool SaatYonunde)
{
    Bmp.SetPixelFormat(pf32bit);
    return turnedAcross(
        std::as_const(Bmp), SaatYonunde ? PixelTurn::TurnClockwise : PixelTurn::TurnAnticlockwise);
}

void TersRenk(TBitmap& Bmp)
{
    eachRowInPlace(Bmp, [](std::uint32_t* row, int w) {
        for (int x = 0; x < w; ++x)
            row[x] ^= 0x00FFFFFFu;
    });
}

namespace {

__m128i load4(const std::uint32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
void store4(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

std::uint32_t greyPixel(std::uint32_t p)
{
    const std::uint32_t g
        = (77 * ((p >> 16) & 0xFF) + 150 * ((p >> 8) & 0xFF) + 29 * (p & 0xFF)) >> 8;
    return (p & 0xFF000000u) | (g * 0x010101u);
}

// Four pixels at once: 16-bit channels, multiply-add of the weights into 32-bit sums, the same
// integer arithmetic as greyPixel.
__m128i greyPixels(__m128i px)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_setr_epi16(29, 150, 77, 0, 29, 150, 77, 0);
    const __m128 lo = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(px, zero), weights));
    const __m128 hi = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(px, zero), weights));
    // Each pixel left two partial sums (29 B + 150 G, 77 R); add them.
    const __m128i sum
        = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))),
            _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m128i g = _mm_srli_epi32(sum, 8);
    const __m128i grey = _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 8)), _mm_slli_epi32(g, 16));
    return _mm_or_si128(grey, _mm_and_si128(px, _mm_set1_epi32(int(0xFF000000u))));
}

void greyRow(std::uint32_t* row, int w)
{
    int x = 0;
    for (; x + 4 <= w; x += 4)
        store4(row + x, greyPixels(load4(row + x)));
    for (; x < w; ++x)
        row[x] = greyPixel(row[x]);
}

} // namespace

void GriTonlama(TBitmap& Bmp) { eachRowInPlace(Bmp, greyRow); }
