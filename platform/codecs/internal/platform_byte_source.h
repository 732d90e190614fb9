// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a picture file, front to back: from an open file through a small buffer, or from
// memory (the fuzzers feed the decoders this way). A decoder never holds more of the file than
// the buffer, so opening a picture costs the picture and little else. Reading a file reports the
// bytes read as progress (platform_progress.h), and a stop request ends it as a failed read
// (ECANCELED, which raises Cancelled).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using ByteSpan = std::span<const std::uint8_t>;

class ByteSource {
public:
    explicit ByteSource(ByteSpan bytes);
    // Reads fd from its start; size is the file's size when it was opened, and no read goes
    // past it. The descriptor stays the caller's.
    ByteSource(int fd, std::uint64_t size);
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    std::uint64_t size() const { return fileSize; }
    std::uint64_t position() const { return windowEnd - window.size(); }
    std::uint64_t remaining() const { return fileSize - position(); }

    // Copies up to count bytes and says how many: fewer only at the end or after a read error.
    std::size_t read(void* out, std::size_t count);
    // The next bytes as they lie in the buffer, at most `most` of them, consumed; empty only at
    // the end.
    ByteSpan take(std::size_t most);
    // False at the end.
    bool readByte(std::uint8_t& out)
    {
        if (window.empty() && !refill())
            return false;
        out = window.front();
        window = window.subspan(1);
        return true;
    }
    // False when the file ends first.
    bool skip(std::uint64_t count);
    // To a byte offset from the start; false past the end.
    bool seek(std::uint64_t offset);

    // The errno of the read that failed, 0 while the file has only (perhaps) ended.
    int error() const { return readError; }
    // Throws the read's failure (cannotRead) once a read has failed.
    void throwIfFailed() const;

private:
    bool refill();
    int fd = -1;
    ByteSpan memory; // the whole input when it comes from memory
    std::vector<std::uint8_t> buffer;
    std::size_t filled = 0; // bytes of buffer that hold the file, ending at windowEnd
    ByteSpan window; // bytes read and not yet consumed
    std::uint64_t windowEnd = 0; // file offset just past window
    std::uint64_t fileSize = 0;
    std::uint64_t bytesRead = 0; // from the file, a part read again after a seek counted again
    int readError = 0;
};

// Throws readFailure(error): FileMissing, NoPermission, ReadFailed...
[[noreturn]] void cannotRead(int error);
