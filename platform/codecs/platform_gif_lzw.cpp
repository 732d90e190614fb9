#include "platform_gif_lzw.h"

#include <algorithm>

namespace {

constexpr std::uint32_t lastCode = 4095; // giflib clears when its next code would be this

std::size_t slotOf(std::uint32_t key) { return (key * 2654435761u) >> (32 - 13); }

} // namespace

GifLzwEncoder::GifLzwEncoder(int codeSize)
    : codeSize(codeSize)
    , clearCode(1u << codeSize)
    , endCode(clearCode + 1)
{
    recent.fill(none);
    table.fill(none);
    usedSlots.reserve(lastCode);
    out.push_back(0);
    nextCode = endCode + 1;
    width = codeSize + 1;
    widthLimit = 1u << width;
    restart();
}

// The clear code, and every string forgotten.
void GifLzwEncoder::restart()
{
    putCode(clearCode);
    for (std::uint16_t slot : usedSlots)
        table[slot] = none;
    usedSlots.clear();
    std::fill(recent.begin(), recent.begin() + std::max(nextCode, endCode + 1), none);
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

void GifLzwEncoder::add(const std::uint8_t* indices, std::size_t count)
{
    std::size_t i = 0;
    if (current == none && count > 0)
        current = indices[i++];
    for (; i < count; ++i) {
        const std::uint32_t pixel = indices[i];
        const std::uint32_t last = recent[current];
        if (last >> 16 == pixel) {
            current = last & 0xFFFF;
            continue;
        }
        const std::uint32_t key = current << 8 | pixel;
        std::size_t slot = slotOf(key);
        while (table[slot] != none && table[slot] >> 12 != key)
            slot = (slot + 1) & (tableSize - 1);
        if (table[slot] != none) {
            const std::uint32_t code = table[slot] & 0xFFF;
            recent[current] = pixel << 16 | code;
            current = code;
            continue;
        }
        putCode(current);
        if (nextCode >= lastCode) {
            restart();
        } else {
            table[slot] = key << 12 | nextCode;
            usedSlots.push_back(std::uint16_t(slot));
            recent[current] = pixel << 16 | nextCode;
            ++nextCode;
        }
        current = pixel;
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
