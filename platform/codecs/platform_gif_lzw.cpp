// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_gif_lzw.h"

#include <algorithm>

#include <emmintrin.h>

namespace {

constexpr std::uint32_t lastCode = 4095; // giflib clears when its next code would be this

std::size_t slotOf(std::uint32_t key) { return (key * 2654435761u) >> (32 - 13); }

// How many of the first `most` indices equal `index`.
std::size_t runLength(const std::uint8_t* indices, std::size_t most, std::uint8_t index)
{
    const __m128i repeated = _mm_set1_epi8(char(index));
    std::size_t n = 0;
    for (; n + 16 <= most; n += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + n));
        const unsigned differ = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, repeated))) & 0xFFFF;
        if (differ)
            return n + unsigned(__builtin_ctz(differ));
    }
    while (n < most && indices[n] == index)
        ++n;
    return n;
}

} // namespace

GifLzwEncoder::GifLzwEncoder(int codeSize)
    : codeSize(codeSize)
    , clearCode(1u << codeSize)
    , endCode(clearCode + 1)
{
    runOf.fill(none);
    recent.fill(none);
    table.fill(none);
    usedSlots.reserve(lastCode);
    out.push_back(0);
    nextCode = endCode + 1;
    width = codeSize + 1;
    widthLimit = 1u << width;
    restart();
}

// The clear code, and every string forgotten but the single indices.
void GifLzwEncoder::restart()
{
    putCode(clearCode);
    for (std::uint16_t slot : usedSlots)
        table[slot] = none;
    usedSlots.clear();
    std::fill(recent.begin(), recent.begin() + nextCode, none);
    std::fill(runOf.begin() + clearCode, runOf.begin() + nextCode, none);
    for (std::uint32_t index = 0; index < clearCode; ++index) {
        runOf[index] = index << 16 | 1;
        runs[index].assign(1, std::uint16_t(index));
    }
    nextCode = endCode + 1;
    width = codeSize + 1;
    widthLimit = 1u << width;
}

void GifLzwEncoder::putByte(std::uint8_t byte)
{
    if (out.size() - blockStart == 256) {
        blockStart = out.size();
        out.push_back(0);
    }
    out.push_back(byte);
    ++out[blockStart];
}

// As giflib, the width grows once a code is written while the next code no longer fits.
void GifLzwEncoder::putCode(std::uint32_t code)
{
    bits |= std::uint64_t(code) << bitCount;
    bitCount += width;
    while (bitCount >= 8) {
        putByte(std::uint8_t(bits));
        bits >>= 8;
        bitCount -= 8;
    }
    if (nextCode >= widthLimit) {
        ++width;
        widthLimit <<= 1;
    }
}

// The code of the string `key` (string << 8 | index), or none with slot where it would go.
std::uint32_t GifLzwEncoder::find(std::uint32_t key, std::size_t& slot) const
{
    slot = slotOf(key);
    while (table[slot] != none) {
        if (table[slot] >> 12 == key)
            return table[slot] & 0xFFF;
        slot = (slot + 1) & (tableSize - 1);
    }
    return none;
}

// The current string followed by index, as the next code.
void GifLzwEncoder::addString(std::uint32_t index, std::size_t slot)
{
    table[slot] = (current << 8 | index) << 12 | nextCode;
    usedSlots.push_back(std::uint16_t(slot));
    recent[current] = index << 16 | nextCode;
    const std::uint32_t run = runOf[current];
    if (run >> 16 == index && (run & 0xFFFF) == runs[index].size()) {
        runOf[nextCode] = run + 1;
        runs[index].push_back(std::uint16_t(nextCode));
    }
    ++nextCode;
}

// While the current string is one index repeated and the indices go on with it: the longest
// such string there is, as matching the indices one by one would reach. How many it consumed.
std::size_t GifLzwEncoder::followRun(const std::uint8_t* indices, std::size_t count)
{
    const std::uint32_t run = runOf[current];
    if (run == none || run >> 16 != indices[0])
        return 0;
    const std::uint32_t index = run >> 16, length = run & 0xFFFF;
    const std::vector<std::uint16_t>& codes = runs[index];
    const std::size_t more
        = runLength(indices, std::min(count, codes.size() - length), std::uint8_t(index));
    current = codes[length + more - 1];
    return more;
}

void GifLzwEncoder::add(const std::uint8_t* indices, std::size_t count)
{
    std::size_t i = 0;
    if (current == none && count > 0)
        current = indices[i++];
    while (i < count) {
        if (const std::size_t followed = followRun(indices + i, count - i)) {
            i += followed;
            continue;
        }
        const std::uint32_t index = indices[i++];
        const std::uint32_t last = recent[current];
        if (last >> 16 == index) {
            current = last & 0xFFFF;
            continue;
        }
        std::size_t slot = 0;
        const std::uint32_t code = find(current << 8 | index, slot);
        if (code != none) {
            recent[current] = index << 16 | code;
            current = code;
            continue;
        }
        putCode(current);
        if (nextCode >= lastCode)
            restart();
        else
            addString(index, slot);
        current = index;
    }
}

void GifLzwEncoder::finish()
{
    if (current != none)
        putCode(current);
    putCode(endCode);
    while (bitCount > 0) {
        putByte(std::uint8_t(bits));
        bits >>= 8;
        bitCount -= 8;
    }
    finished = true;
}

void GifLzwEncoder::takeBlocks(const std::function<void(const std::uint8_t* block)>& put)
{
    const std::size_t end = finished ? out.size() : blockStart;
    std::size_t at = 0;
    for (; at < end; at += 1 + std::size_t(out[at]))
        if (out[at] > 0)
            put(out.data() + at);
    out.erase(out.begin(), out.begin() + std::ptrdiff_t(at));
    blockStart -= std::min(blockStart, at);
}
