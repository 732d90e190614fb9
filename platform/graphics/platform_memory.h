// SPDX-License-Identifier: GPL-3.0-or-later
// Memory asked of the system directly: zeroed blocks that huge pages back when they are large,
// because editing a 16000 x 16000 image allocates gigabyte buffers for every snapshot, rotation
// and fill; and the memory the program may fill (physical memory, or its cgroup's limit), which
// bounds what the editor tries to hold.
#pragma once

#include <cstddef>
#include <cstdint>

// What a new block holds: zeros, or whatever its memory held before, for a caller that writes
// every byte before it reads any.
enum class BlockContents { zeroed, toOverwrite };

// Owns a block of at least the asked size, zeroed unless asked for toOverwrite. Blocks of 2 MiB
// and more are 2 MiB-aligned anonymous mappings with transparent huge pages; smaller ones come
// from the heap. The last two large blocks released of at most 16 MiB each are kept for the next
// blocks toOverwrite of the same mapped size, which so skip the system's page faults and
// zeroing; zeroed blocks always come fresh from the system, and an allocation that finds no
// room gives the kept blocks back first.
class ZeroedBlock {
public:
    ZeroedBlock() = default;
    // Throws OutOfMemory when the system refuses.
    explicit ZeroedBlock(std::size_t bytes, BlockContents contents = BlockContents::zeroed);
    ~ZeroedBlock();
    ZeroedBlock(ZeroedBlock&& other) noexcept;
    ZeroedBlock& operator=(ZeroedBlock&& other) noexcept;
    ZeroedBlock(const ZeroedBlock&) = delete;
    ZeroedBlock& operator=(const ZeroedBlock&) = delete;

    std::uint8_t* data() const { return bytes; }
    std::size_t size() const { return length; }

private:
    void release() noexcept;
    std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
};

// Bytes of memory the program may fill: physical memory, or less where a cgroup it runs in is
// limited (cgroup v2's memory.max or memory.high, v1's memory.limit_in_bytes, of its own cgroup
// or of one above it); UINT64_MAX when nothing says. Read anew at each call.
std::uint64_t physicalMemoryBytes();
