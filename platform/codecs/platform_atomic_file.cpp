#include "platform_atomic_file.h"

#include "platform_graphics.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t sinkBufferSize = 64 * 1024;
constexpr qsizetype maxNameBytes = 255;
constexpr int maxLinks = 40; // as the kernel follows them
// Temporaries are ".<name>.vodra-<writer's pid>-XXXXXX", so a save can tell its own target's
// leftovers from everything else in the folder.
constexpr char temporaryMarker[] = ".vodra-";
constexpr qsizetype temporarySuffixBytes = 6; // mkostemp's XXXXXX

[[noreturn]] void cannotWrite(int error) { throw writeFailure(error); }

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : path.left(std::max<qsizetype>(slash, 1));
}

QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// The file a save really replaces: the end of the chain of symbolic links that starts at path
// (each link read from its own folder), which need not exist yet; path itself when it is no link.
QByteArray finalTarget(const QByteArray& path)
{
    QByteArray current = path;
    std::vector<char> link(PATH_MAX);
    for (int followed = 0;; ++followed) {
        struct stat info { };
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        if (followed == maxLinks)
            cannotWrite(ELOOP);
        const ssize_t n = ::readlink(current.constData(), link.data(), link.size());
        if (n < 0)
            cannotWrite(errno);
        if (std::size_t(n) == link.size())
            cannotWrite(ENAMETOOLONG);
        const QByteArray next(link.data(), n);
        current = next.startsWith('/') ? next : folderOf(current) + '/' + next;
    }
}

// The mode bits decide, also for root, whom they do not bind: a file nobody may write is not
// replaced behind its owner's back.
void checkWritable(const QByteArray& target, const struct stat& old)
{
    if ((old.st_mode & 0222) == 0)
        throw PlatformError(ErrorKind::ReadOnlyFile);
    if (::geteuid() != 0 && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        cannotWrite(errno);
}

// The process id in the name of a temporary made for the file called `name`; 0 for any other
// name. A long name appears shortened to what fits.
long temporaryWriter(const QByteArray& entry, const QByteArray& name)
{
    const qsizetype marker = entry.lastIndexOf(temporaryMarker);
    if (!entry.startsWith('.') || marker < 1)
        return 0;
    const QByteArray shown = entry.mid(1, marker - 1);
    if (shown != name && !(entry.size() == maxNameBytes && name.startsWith(shown)))
        return 0;
    const QByteArray rest = entry.mid(marker + qsizetype(sizeof temporaryMarker) - 1);
    const qsizetype dash = rest.indexOf('-');
    if (dash < 1 || rest.size() - dash - 1 != temporarySuffixBytes)
        return 0;
    const QByteArray digits = rest.left(dash);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    bool ok = false;
    const long pid = digits.toLong(&ok);
    return ok && pid <= INT_MAX ? pid : 0;
}

bool stillRuns(long pid) { return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH; }

// Temporaries of this target that a killed save left behind: their writer no longer runs.
void removeStaleTemporaries(const QByteArray& target)
{
    DIR* folder = ::opendir(folderOf(target).constData());
    if (!folder)
        return;
    const QByteArray name = nameOf(target);
    while (const dirent* entry = ::readdir(folder)) {
        const long pid = temporaryWriter(QByteArray(entry->d_name), name);
        struct stat info { };
        if (pid == 0 || stillRuns(pid)
            || ::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(info.st_mode))
            continue;
        ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

// Owns the temporary file until it has been renamed into place.
class TemporaryFile {
public:
    // ".<name>.vodra-<pid>-XXXXXX" beside the target; a long name is shortened so the
    // temporary's name still fits where the target's does.
    explicit TemporaryFile(const QByteArray& target)
    {
        const qsizetype slash = target.lastIndexOf('/');
        const QByteArray writer = temporaryMarker + QByteArray::number(::getpid()) + "-XXXXXX";
        name = target.left(slash + 1) + '.'
            + target.mid(slash + 1).left(maxNameBytes - 1 - writer.size()) + writer;
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            cannotWrite(errno);
    }
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!committed)
            ::unlink(name.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const { return fd; }

    // As far as the process may set them; a user can still give the file one of their groups.
    void keepOwner(const struct stat& old)
    {
        if (fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)!fchown(fd, uid_t(-1), old.st_gid);
    }

    void setMode(mode_t mode)
    {
        if (fchmod(fd, mode) != 0)
            cannotWrite(errno);
    }

    void syncAndClose()
    {
        if (fsync(fd) != 0)
            cannotWrite(errno);
        const int closing = fd;
        fd = -1;
        if (::close(closing) != 0)
            cannotWrite(errno);
    }

    void renameTo(const QByteArray& target)
    {
        if (::rename(name.constData(), target.constData()) != 0)
            cannotWrite(errno);
        committed = true;
    }

private:
    QByteArray name;
    int fd = -1;
    bool committed = false;
};

void syncFolder(const QByteArray& target)
{
    const int fd = ::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd); // the rename is done; a failure here cannot be undone, only reported by the disk
    ::close(fd);
}

} // namespace

FileSink::FileSink(int fd)
    : fd(fd)
{
    buffer.reserve(sinkBufferSize);
}

void FileSink::write(const void* data, std::size_t size)
{
    written += size;
    if (failed())
        return;
    const char* bytes = static_cast<const char*>(data);
    if (buffer.size() + size <= sinkBufferSize) {
        buffer.insert(buffer.end(), bytes, bytes + size);
        return;
    }
    flush();
    if (size >= sinkBufferSize)
        writeOut(bytes, size);
    else
        buffer.insert(buffer.end(), bytes, bytes + size);
}

void FileSink::overwrite(std::uint64_t offset, const void* data, std::size_t size)
{
    if (!failed() && (offset > written || size > written - offset))
        firstError = EINVAL; // an encoder's mistake: never a file with a hole in it
    flush();
    writeOut(static_cast<const char*>(data), size, off_t(offset));
}

void FileSink::flush()
{
    if (!buffer.empty())
        writeOut(buffer.data(), buffer.size());
    buffer.clear();
}

void FileSink::writeOut(const char* data, std::size_t size, off_t at)
{
    while (size > 0 && !failed()) {
        const ssize_t n = at < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, at);
        if (n < 0) {
            if (errno != EINTR)
                firstError = errno;
            continue;
        }
        if (n == 0) {
            firstError = ENOSPC;
            continue;
        }
        data += n;
        size -= std::size_t(n);
        if (at >= 0)
            at += n;
    }
}

void writeFileAtomically(const QString& path, const FileWriter& writer)
{
    const QByteArray target = finalTarget(QFile::encodeName(path));
    struct stat old { };
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode))
        cannotWrite(EISDIR);
    if (existed)
        checkWritable(target, old);
    removeStaleTemporaries(target);

    TemporaryFile temporary(target);
    if (existed)
        temporary.keepOwner(old);
    temporary.setMode(existed ? (old.st_mode & 07777) : newFileMode());
    FileSink sink(temporary.descriptor());
    writer(sink);
    sink.flush();
    if (sink.failed())
        cannotWrite(sink.error());
    temporary.syncAndClose();
    temporary.renameTo(target);
    syncFolder(target);
}
