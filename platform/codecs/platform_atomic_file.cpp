// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_atomic_file.h"

#include "platform_graphics.h"
#include "platform_progress.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr std::size_t sinkBufferSize = 64 * 1024;
constexpr qsizetype maxNameBytes = 255;
constexpr int maxLinks = 40; // as the kernel follows them
// Temporaries are ".<name>.vodra-<writer's pid>-XXXXXX", so a save can tell its own target's
// leftovers from everything else in the folder (and a person, which process wrote one).
constexpr char temporaryMarker[] = ".vodra-";
constexpr qsizetype temporarySuffixBytes = 6; // mkostemp's XXXXXX
constexpr int temporaryAttempts = 8;
// The largest list of extended attribute names, and the largest value, the kernel keeps.
constexpr std::size_t maxAttributeBytes = 64 * 1024;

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

// The kernel's rule for links (fs.protected_symlinks), which a chain resolved here would
// otherwise escape: in a sticky folder that anyone may write, such as /tmp, only a link of the
// saving user or of the folder's owner is followed, so that nobody can steer a save elsewhere
// by planting one.
void checkMayFollow(const QByteArray& link, const struct stat& linkInfo)
{
    if (linkInfo.st_uid == ::geteuid())
        return;
    struct stat folder { };
    if (::stat(folderOf(link).constData(), &folder) != 0)
        cannotWrite(errno);
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    if (shared && folder.st_uid != linkInfo.st_uid)
        throw PlatformError(ErrorKind::ForeignLink);
}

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
        checkMayFollow(current, info);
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

// Whether entry is the name of a temporary made for the file called `name`. A long name appears
// shortened to what fits.
bool isTemporaryOf(const QByteArray& entry, const QByteArray& name)
{
    const qsizetype marker = entry.lastIndexOf(temporaryMarker);
    if (!entry.startsWith('.') || marker < 1)
        return false;
    const QByteArray shown = entry.mid(1, marker - 1);
    if (shown != name && !(entry.size() == maxNameBytes && name.startsWith(shown)))
        return false;
    const QByteArray rest = entry.mid(marker + qsizetype(sizeof temporaryMarker) - 1);
    const qsizetype dash = rest.indexOf('-');
    if (dash < 1 || rest.size() - dash - 1 != temporarySuffixBytes)
        return false;
    const QByteArray digits = rest.left(dash);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Locks the system does not keep on this file system: a save there goes without one.
bool locksUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

// Removes the temporary called entry when no save holds its lock: its writer was killed, in this
// process namespace or another (a sandbox, another machine on a network folder), as a process id
// could not tell. Taken under the lock, and only while the name still means the file locked.
void removeIfStale(int folder, const char* entry)
{
    // Open for writing where possible: a network file system takes only such a file's lock.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(folder, entry, O_RDWR | flags);
    if (fd < 0)
        fd = ::openat(folder, entry, O_RDONLY | flags);
    if (fd < 0)
        return;
    struct stat locked { };
    struct stat named { };
    if (::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) == 0
        && named.st_ino == locked.st_ino && named.st_dev == locked.st_dev)
        ::unlinkat(folder, entry, 0);
    ::close(fd);
}

// Temporaries of this target that a killed save left behind.
void removeStaleTemporaries(const QByteArray& target)
{
    DIR* folder = ::opendir(folderOf(target).constData());
    if (!folder)
        return;
    const QByteArray name = nameOf(target);
    while (const dirent* entry = ::readdir(folder)) {
        if (isTemporaryOf(QByteArray(entry->d_name), name))
            removeIfStale(::dirfd(folder), entry->d_name);
    }
    ::closedir(folder);
}

// The extended attribute names of the file at path, each ended by a zero byte.
std::vector<char> attributeNames(const QByteArray& path)
{
    std::vector<char> names(maxAttributeBytes);
    const ssize_t n = ::llistxattr(path.constData(), names.data(), names.size());
    names.resize(n > 0 ? std::size_t(n) : 0);
    return names;
}

// File capabilities grant privileges, as the set-user-ID bit does: never carried over.
bool carriedOver(const char* attribute)
{
    return std::strcmp(attribute, "security.capability") != 0;
}

// Owns the temporary file until it has been renamed into place, and holds its lock meanwhile.
class TemporaryFile {
public:
    // ".<name>.vodra-<pid>-XXXXXX" beside the target; a long name is shortened so the
    // temporary's name still fits where the target's does.
    explicit TemporaryFile(const QByteArray& target)
    {
        const qsizetype slash = target.lastIndexOf('/');
        const QByteArray writer = temporaryMarker + QByteArray::number(::getpid()) + "-XXXXXX";
        const QByteArray pattern = target.left(slash + 1) + '.'
            + target.mid(slash + 1).left(maxNameBytes - 1 - writer.size()) + writer;
        for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
            name = pattern;
            fd = mkostemp(name.data(), O_CLOEXEC);
            if (fd < 0)
                cannotWrite(errno);
            if (lockedAndNamed())
                return;
            ::close(fd);
            fd = -1;
            ::unlink(name.constData());
        }
        cannotWrite(EAGAIN);
    }
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!committed)
            ::unlink(name.constData());
        if (heldLock >= 0)
            ::close(heldLock);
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

    // The old file's extended attributes, its ACLs among them, as far as the process may set
    // them; an ACL the new file took from its folder's default goes when the old file had none.
    void keepAttributes(const QByteArray& old)
    {
        const std::vector<char> names = attributeNames(old);
        std::vector<char> value(maxAttributeBytes);
        bool hadAcl = false;
        for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
            const char* attribute = &names[at];
            hadAcl = hadAcl || std::strcmp(attribute, aclAttribute) == 0;
            const ssize_t n = ::lgetxattr(old.constData(), attribute, value.data(), value.size());
            if (n >= 0 && carriedOver(attribute))
                (void)::fsetxattr(fd, attribute, value.data(), std::size_t(n), 0);
        }
        if (!hadAcl)
            (void)::fremovexattr(fd, aclAttribute);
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
        // The lock lives on in a copy of the descriptor until the rename, while closing this
        // one still reports what the disk (or the server of a network folder) says.
        heldLock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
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
    static constexpr char aclAttribute[] = "system.posix_acl_access";

    // Locked before any other save can take the new file for a killed one's, and still under its
    // name: another save's clean-up may have locked and removed it in the instant between.
    bool lockedAndNamed() const
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && !locksUnsupported(errno))
            return false;
        struct stat info { };
        return ::fstat(fd, &info) == 0 && info.st_nlink > 0;
    }

    QByteArray name;
    int fd = -1;
    int heldLock = -1;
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

// A stop request fails the sink like a write error (ECANCELED): every encoder stops at its next
// check of the sink, and the save is abandoned with its temporary.
void FileSink::writeOut(const char* data, std::size_t size, off_t at)
{
    if (stopRequested() && !failed())
        firstError = ECANCELED;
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
    if (existed && !S_ISREG(old.st_mode))
        throw PlatformError(ErrorKind::NotRegularFile);
    if (existed)
        checkWritable(target, old);
    removeStaleTemporaries(target);

    TemporaryFile temporary(target);
    if (existed) {
        temporary.keepOwner(old);
        temporary.keepAttributes(target);
    }
    constexpr mode_t privileges = S_ISUID | S_ISGID;
    temporary.setMode(existed ? (old.st_mode & 07777 & ~privileges) : newFileMode());
    FileSink sink(temporary.descriptor());
    writer(sink);
    sink.flush();
    if (sink.failed())
        cannotWrite(sink.error());
    temporary.syncAndClose();
    temporary.renameTo(target);
    syncFolder(target);
}
