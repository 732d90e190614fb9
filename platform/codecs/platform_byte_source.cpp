// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_byte_source.h"

#include "platform_error.h"
#include "platform_progress.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

constexpr std::size_t bufferSize = 64 * 1024;

} // namespace

ByteSource::ByteSource(ByteSpan bytes)
    : memory(bytes)
    , window(bytes)
    , windowEnd(bytes.size())
    , fileSize(bytes.size())
{
}

ByteSource::ByteSource(int fd, std::uint64_t size)
    : fd(fd)
    , buffer(bufferSize)
    , fileSize(size)
{
}

// Every decoder reads through here, a buffer at a time: the place to tell how much of the file has
// been read, and to end it as a failed read (ECANCELED) once the user asked to stop. The bytes
// read so far, not the offset: a TIFF's directory may lie at the end, read before the strips.
bool ByteSource::refill()
{
    if (fd < 0 || readError != 0 || windowEnd >= fileSize)
        return false;
    reportProgress(std::min(bytesRead, fileSize), fileSize);
    if (stopRequested()) {
        readError = ECANCELED;
        return false;
    }
    const std::size_t wanted
        = std::size_t(std::min<std::uint64_t>(buffer.size(), fileSize - windowEnd));
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), wanted, off_t(windowEnd));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readError = errno;
        if (n <= 0)
            return false; // a file that shrank while we read ends early
        filled = std::size_t(n);
        bytesRead += filled;
        window = ByteSpan(buffer.data(), filled);
        windowEnd += filled;
        return true;
    }
}

std::size_t ByteSource::read(void* out, std::size_t count)
{
    auto* to = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < count) {
        const ByteSpan part = take(count - done);
        if (part.empty())
            break;
        std::memcpy(to + done, part.data(), part.size());
        done += part.size();
    }
    return done;
}

ByteSpan ByteSource::take(std::size_t most)
{
    if (window.empty() && !refill())
        return {};
    const ByteSpan part = window.first(std::min(most, window.size()));
    window = window.subspan(part.size());
    return part;
}

bool ByteSource::skip(std::uint64_t count)
{
    if (count > remaining()) {
        seek(fileSize);
        return false;
    }
    return seek(position() + count);
}

bool ByteSource::seek(std::uint64_t offset)
{
    if (offset > fileSize)
        return false;
    if (fd < 0) {
        window = memory.subspan(std::size_t(offset));
        return true;
    }
    const std::uint64_t bufferStart = windowEnd - filled;
    if (offset >= bufferStart && offset <= windowEnd) {
        window = ByteSpan(buffer.data(), filled).subspan(std::size_t(offset - bufferStart));
    } else {
        window = {};
        filled = 0;
        windowEnd = offset;
    }
    return true;
}

void ByteSource::throwIfFailed() const
{
    if (readError != 0)
        cannotRead(readError);
}

void cannotRead(int error) { throw readFailure(error); }
