// SPDX-License-Identifier: GPL-3.0-or-later
// GIF's LZW coding of colour indices, code for code as giflib's own encoder codes them: a clear
// code first and whenever the 4095 codes are spent, codes widening as giflib widens them, the
// end code, the bits packed from the lowest, in sub-blocks of 255 bytes. Files come out byte
// for byte as giflib writes them, faster:
// - a run of one index is matched in one step: the codes of that index repeated 1, 2, 3, ...
//   times are kept in order, so the longest one the run allows is found by counting the run;
// - each string remembers the index and the code that last continued it;
// - the other strings are found in a table of 8192 slots, cleared one used slot at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class GifLzwEncoder {
public:
    // codeSize: the image data's minimum code size, 2 to 8; every index added is below
    // 1 << codeSize.
    explicit GifLzwEncoder(int codeSize);

    void add(const std::uint8_t* indices, std::size_t count);
    // The end of the data: the last string's code, the end code and the last bits.
    void finish();
    // Hands out each sub-block completed so far (its length byte, then the bytes), all of them
    // once finished.
    void takeBlocks(const std::function<void(const std::uint8_t* block)>& put);

private:
    std::size_t followRun(const std::uint8_t* indices, std::size_t count);
    std::uint32_t find(std::uint32_t key, std::size_t& slot) const;
    void addString(std::uint32_t index, std::size_t slot);
    void putCode(std::uint32_t code);
    void putByte(std::uint8_t byte);
    void restart();

    static constexpr std::uint32_t none = 0xFFFFFFFFu;
    static constexpr std::size_t tableSize = 8192;
    const int codeSize;
    const std::uint32_t clearCode;
    const std::uint32_t endCode;
    std::uint32_t nextCode = 0;
    int width = 0; // bits of the next code
    std::uint32_t widthLimit = 0; // the first code that needs a wider one
    std::uint32_t current = none; // the code of the string matched so far
    std::uint64_t bits = 0;
    int bitCount = 0;
    std::vector<std::uint8_t> out; // whole sub-blocks, then the one being filled
    std::size_t blockStart = 0; // where the one being filled starts: its length byte
    bool finished = false;
    // Per string: the index it repeats << 16 | how many times, when it is one index repeated.
    std::array<std::uint32_t, 4096> runOf;
    // Per index: the codes of it repeated 1, 2, 3, ... times, as far as they go.
    std::array<std::vector<std::uint16_t>, 256> runs;
    std::array<std::uint32_t, 4096> recent; // per string: index << 16 | code, or none
    std::array<std::uint32_t, tableSize> table; // string << 20 | index << 12 | code, or none
    std::vector<std::uint16_t> usedSlots;
};
