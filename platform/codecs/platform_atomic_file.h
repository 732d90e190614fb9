// SPDX-License-Identifier: GPL-3.0-or-later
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
// sink checks error() at the end. A stop request of the thread's progress (platform_progress.h)
// fails it with ECANCELED at its next write to the file.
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
// created, for a dangling link), so the links stay links; a loop is an error, and so is a link
// the kernel would not follow either (fs.protected_symlinks: in a sticky folder anyone may write,
// a link owned by neither the saving user nor the folder's owner). A target that is there and
// is no regular file (a named pipe, a device) is refused, as is a file whose mode lets nobody
// write it, also for root. The target keeps its permission bits but set-user-ID and
// set-group-ID, its extended attributes (its ACLs among them) but file capabilities, and its
// owner and group, as far as the process may set them; a new file gets 0666 less the umask.
// Temporaries are named ".<name>.vodra-<pid>-XXXXXX" and locked (flock) while their save runs;
// those of the same target that no save holds (it was killed) are removed first, whichever
// process namespace or machine wrote them. On any failure (the writer throws, a write, the sync
// or the rename fails) the temporary is removed, the old file is left exactly as it was, and
// PlatformError says why.
void writeFileAtomically(const QString& path, const FileWriter& writer);
