// SPDX-License-Identifier: GPL-3.0-or-later
// Samples of 8 bits or fewer (grey levels, palette indices) go through a table of 256 pixel
// words made once per picture, indexed by the sample's complement as the restored rows hold it;
// 16-bit samples are scaled to 8 bits as libpng's scale_16 does. A transparent colour (tRNS) is
// compared as libpng compares it: as stored for 16-bit samples, its low bits only otherwise.
#include "platform_png_pixels.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

namespace {

// Each component must already lie in 0 to 255, since a larger or negative one would spill into its
// neighbours' bits. Stored little-endian, the word's bytes lie as blue, green, red, alpha.
std::uint32_t pixelWord(int r, int g, int b, int a)
{
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8
        | std::uint32_t(b);
}

void storeWord(std::uint8_t* p, std::uint32_t word) { std::memcpy(p, &word, 4); }

// A 16-bit sample from the complements of its bytes.
int sample16(const std::uint8_t* p) { return (p[0] ^ 0xFF) << 8 | (p[1] ^ 0xFF); }

// libpng's scale_16: the high byte, corrected by the low one, exactly rounded.
int scale16(const std::uint8_t* p)
{
    const int high = p[0] ^ 0xFF;
    // A sample with high byte 0 and low byte 129 gives (129 - 0 + 128) * 65535 >> 24 = 1, and low
    // byte 128 gives 0. With high 255 and low 0 the product is negative and the shift yields -1,
    // hence 254, so the shift must keep the sign.
    return high + ((((p[1] ^ 0xFF) - high + 128) * 65535) >> 24);
}

void lookupSamples(const std::uint8_t* row, std::uint8_t* bgra, std::uint32_t width, int depth,
    const std::array<std::uint32_t, 256>& words)
{
    if (depth == 8) {
        for (std::uint32_t x = 0; x < width; ++x)
            storeWord(bgra + 4 * std::size_t(x), words[row[x]]);
        return;
    }
    const unsigned perByte = 8u / unsigned(depth);
    const unsigned mask = (1u << depth) - 1;
    for (std::uint32_t x = 0; x < width; ++x) {
        // The leftmost sample sits in the highest bits: at depth 2, x = 5 reads row[1] with shift
        // 8 - 2 * 2 = 4.
        const unsigned shift = 8 - unsigned(depth) * (1 + x % perByte);
        storeWord(bgra + 4 * std::size_t(x), words[(row[x / perByte] >> shift) & mask]);
    }
}

// Each group turns 12 bytes into four pixels but loads 16, so the row needs four readable bytes
// after its last group. Call it only when haveAvx2 is true.
[[gnu::target("avx2")]] void rgb8Avx2(
    const std::uint8_t* row, std::uint8_t* bgra, std::uint32_t groups, bool hasKey, __m128i key)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i ones = _mm_set1_epi8(-1);
    for (std::uint32_t k = 0; k < groups; ++k) {
        const __m128i rgb
            = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 12 * k)), ones);
        // The -1 entries of the shuffle leave zero in each fourth byte, where the opaque alpha is
        // then put.
        __m128i words = _mm_or_si128(_mm_shuffle_epi8(rgb, order), alpha);
        // The key carries alpha 255 to match these still opaque words; a match clears the alpha
        // byte alone and keeps the colour.
        if (hasKey)
            words = _mm_andnot_si128(_mm_and_si128(_mm_cmpeq_epi32(words, key), alpha), words);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgra + 16 * k), words);
    }
}

const bool haveAvx2 = __builtin_cpu_supports("avx2");

} // namespace

int PngImageHeader::channels() const
{
    switch (colourType) {
    case PngColourType::rgb:
        return 3;
    case PngColourType::greyAlpha:
        return 2;
    case PngColourType::rgba:
        return 4;
    case PngColourType::grey:
    case PngColourType::palette:
        break;
    }
    // A palette pixel stores one index, so it counts as one channel like grey.
    return 1;
}

PngRowConverter::PngRowConverter(const PngImageHeader& header, const PngColours& colours)
    : header(header)
    , key(colours.key)
    , hasKey(colours.hasKey)
{
    const unsigned top = (1u << std::min(header.bitDepth, 8)) - 1;
    for (unsigned v = 0; v <= top; ++v) {
        // Storing at top - v spares the lookup from undoing the complement: at depth 2, sample 1
        // arrives as 2 and finds words[3 - 1].
        std::uint32_t& word = words[top - v];
        if (header.colourType == PngColourType::palette) {
            // An index past the palette's end becomes black, and one past the alpha list is
            // opaque.
            const std::array<std::uint8_t, 3> rgb
                = v < colours.palette.size() ? colours.palette[v] : std::array<std::uint8_t, 3> {};
            const int a = v < colours.paletteAlpha.size() ? colours.paletteAlpha[v] : 255;
            word = pixelWord(rgb[0], rgb[1], rgb[2], a);
        } else {
            // The division is exact for depths 1, 2, 4 and 8 (255, 85, 17, 1), so the highest
            // sample reaches 255.
            const int level = int(v * (255 / top));
            const bool transparent = hasKey && v == (key[0] & top);
            word = pixelWord(level, level, level, transparent ? 0 : 255);
        }
    }
}

// Grey with alpha and RGB are taken as 8 bits a sample; readPngImageData declines their 16-bit
// forms, and RGBA, because their filtered rows outgrow the bitmap.
void PngRowConverter::convert(const std::uint8_t* row, std::uint8_t* bgra) const
{
    const std::uint32_t width = header.width;
    if (header.colourType == PngColourType::palette
        || (header.colourType == PngColourType::grey && header.bitDepth <= 8))
        return lookupSamples(row, bgra, width, header.bitDepth, words);
    if (header.colourType == PngColourType::grey) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + 2 * std::size_t(x);
            const int g = scale16(p);
            // The key is compared before scaling: samples 0x8000 and 0x8001 both show as 128, yet
            // only the one equal to the key turns transparent.
            storeWord(bgra + 4 * std::size_t(x),
                pixelWord(g, g, g, hasKey && sample16(p) == key[0] ? 0 : 255));
        }
        return;
    }
    if (header.colourType == PngColourType::greyAlpha) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const int g = row[2 * std::size_t(x)] ^ 0xFF, a = row[2 * std::size_t(x) + 1] ^ 0xFF;
            storeWord(bgra + 4 * std::size_t(x), pixelWord(g, g, g, a));
        }
        return;
    }
    std::uint32_t x = 0;
    const std::uint32_t keyWord = pixelWord(key[0] & 0xFF, key[1] & 0xFF, key[2] & 0xFF, 255);
    if (haveAvx2) {
        rgb8Avx2(row, bgra, width / 4, hasKey, _mm_set1_epi32(int(keyWord)));
        // The loop below finishes what the groups leave: for width 10 they cover pixels 0 to 7.
        // Without AVX2 it does the whole row.
        x = width / 4 * 4;
    }
    for (; x < width; ++x) {
        const std::uint8_t* p = row + 3 * std::size_t(x);
        std::uint32_t word = pixelWord(p[0] ^ 0xFF, p[1] ^ 0xFF, p[2] ^ 0xFF, 255);
        if (hasKey && word == keyWord)
            word &= 0x00FFFFFFu;
        storeWord(bgra + 4 * std::size_t(x), word);
    }
}
