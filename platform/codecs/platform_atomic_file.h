// Saving without ever destroying the file being replaced: the new content goes to a temporary
// file in the same folder, is flushed to disk, and only then renamed over the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include <sys/types.h>

// Buffered output to a file descriptor. The first failure (its errno) is remembered and every
// later write is dropped, so encoders can stream without checking each call; whoever owns the
// sink checks error() at the end.
class FileSink {
public:
    explicit FileSink(int fd);
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void write(const void* data, std::size_t size);
    // Bytes written so far, those still buffered included: the file's size once flushed.
    std::uint64_t size() const { return written; }
    // Replaces bytes already written, which must lie below size(): for a format whose writer
    // patches an offset in its header once the rest is out. The file must be able to seek.
    void overwrite(std::uint64_t offset, const void* data, std::size_t size);
    void flush();
    int error() const { return firstError; }
    bool failed() const { return firstError != 0; }

private:
    // At the file's offset `at`, or where the last write ended for -1.
    void writeOut(const char* data, std::size_t size, off_t at = -1);
    int fd;
    int firstError = 0;
    std::uint64_t written = 0;
    std::vector<char> buffer;
};

using FileWriter = std::function<void(FileSink&)>;

// Runs writer into a new temporary file next to path, syncs it and renames it over path. The
// chain of symbolic links that starts at path is followed to its end, which is written (and
// created, for a dangling link), so the links stay links; a loop is an error. A file whose mode
// lets nobody write it is refused, also for root. The target keeps its permission bits, and its
// owner and group as far as the process may set them; a new file gets 0666 less the umask.
// Temporaries are named ".<name>.vodra-<pid>-XXXXXX"; those of the same target whose writer no
// longer runs (a save that was killed) are removed first. On any failure (the writer throws, a
// write, the sync or the rename fails) the temporary is removed, the old file is left exactly
// as it was, and PlatformError says why.
void writeFileAtomically(const QString& path, const FileWriter& writer);
