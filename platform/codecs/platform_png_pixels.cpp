// Samples of 8 bits or fewer (grey levels, palette indices) go through a table of 256 pixel
// words made once per picture; 16-bit samples are scaled to 8 bits as libpng's scale_16 does.
// A transparent colour (tRNS) is compared as libpng compares it: as stored for 16-bit samples,
// its low bits only otherwise.
#include "platform_png_pixels.h"

#include <cstring>

#include <immintrin.h>

namespace {

std::uint32_t pixelWord(int r, int g, int b, int a)
{
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8
        | std::uint32_t(b);
}

void storeWord(std::uint8_t* p, std::uint32_t word) { std::memcpy(p, &word, 4); }

// libpng's scale_16: the high byte, corrected by the low one, exactly rounded.
int scale16(const std::uint8_t* p)
{
    const int high = p[0];
    return high + (((int(p[1]) - high + 128) * 65535) >> 24);
}

int sample16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }

void lookupSamples(const std::uint8_t* row, std::uint8_t* bgra, std::uint32_t width, int depth,
    const std::array<std::uint32_t, 256>& words)
{
    if (depth == 8) {
        for (std::uint32_t x = 0; x < width; ++x)
            storeWord(bgra + 4 * std::size_t(x), words[row[x]]);
        return;
    }
    const int perByte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    for (std::uint32_t x = 0; x < width; ++x) {
        const int shift = 8 - depth * (1 + int(x % unsigned(perByte)));
        storeWord(bgra + 4 * std::size_t(x), words[(row[x / unsigned(perByte)] >> shift) & mask]);
    }
}

[[gnu::target("avx2")]] void rgb8Avx2(
    const std::uint8_t* row, std::uint8_t* bgra, std::uint32_t groups, bool hasKey, __m128i key)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    for (std::uint32_t k = 0; k < groups; ++k) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 12 * k));
        __m128i words = _mm_or_si128(_mm_shuffle_epi8(rgb, order), alpha);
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
    return 1;
}

PngRowConverter::PngRowConverter(const PngImageHeader& header, const PngColours& colours)
    : header(header)
    , key(colours.key)
    , hasKey(colours.hasKey)
{
    if (header.colourType == PngColourType::palette) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::array<std::uint8_t, 3> rgb
                = i < colours.palette.size() ? colours.palette[i] : std::array<std::uint8_t, 3> {};
            const int a = i < colours.paletteAlpha.size() ? colours.paletteAlpha[i] : 255;
            words[i] = pixelWord(rgb[0], rgb[1], rgb[2], a);
        }
    } else if (header.colourType == PngColourType::grey && header.bitDepth <= 8) {
        const unsigned top = (1u << header.bitDepth) - 1;
        for (unsigned v = 0; v <= top; ++v) {
            const int level = int(v * (255 / top));
            const bool transparent = hasKey && v == (key[0] & top);
            words[v] = pixelWord(level, level, level, transparent ? 0 : 255);
        }
    }
}

void PngRowConverter::convert(const std::uint8_t* row, std::uint8_t* bgra) const
{
    const std::uint32_t width = header.width;
    const bool wide = header.bitDepth == 16;
    switch (header.colourType) {
    case PngColourType::palette:
        return lookupSamples(row, bgra, width, header.bitDepth, words);
    case PngColourType::grey:
        if (!wide)
            return lookupSamples(row, bgra, width, header.bitDepth, words);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + 2 * std::size_t(x);
            const int g = scale16(p);
            storeWord(bgra + 4 * std::size_t(x),
                pixelWord(g, g, g, hasKey && sample16(p) == key[0] ? 0 : 255));
        }
        return;
    case PngColourType::greyAlpha:
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + (wide ? 4 : 2) * std::size_t(x);
            const int g = wide ? scale16(p) : p[0], a = wide ? scale16(p + 2) : p[1];
            storeWord(bgra + 4 * std::size_t(x), pixelWord(g, g, g, a));
        }
        return;
    case PngColourType::rgb: {
        std::uint32_t x = 0;
        const std::uint32_t keyWord = pixelWord(key[0] & 0xFF, key[1] & 0xFF, key[2] & 0xFF, 255);
        if (!wide && haveAvx2) {
            rgb8Avx2(row, bgra, width / 4, hasKey, _mm_set1_epi32(int(keyWord)));
            x = width / 4 * 4;
        }
        for (; x < width; ++x) {
            std::uint32_t word;
            if (wide) {
                const std::uint8_t* p = row + 6 * std::size_t(x);
                const bool transparent = hasKey && sample16(p) == key[0]
                    && sample16(p + 2) == key[1] && sample16(p + 4) == key[2];
                word = pixelWord(scale16(p), scale16(p + 2), scale16(p + 4), transparent ? 0 : 255);
            } else {
                const std::uint8_t* p = row + 3 * std::size_t(x);
                word = pixelWord(p[0], p[1], p[2], 255);
                if (hasKey && word == keyWord)
                    word &= 0x00FFFFFFu;
            }
            storeWord(bgra + 4 * std::size_t(x), word);
        }
        return;
    }
    case PngColourType::rgba:
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + (wide ? 8 : 4) * std::size_t(x);
            storeWord(bgra + 4 * std::size_t(x),
                wide ? pixelWord(scale16(p), scale16(p + 2), scale16(p + 4), scale16(p + 6))
                     : pixelWord(p[0], p[1], p[2], p[3]));
        }
        return;
    }
}
