#include "platform_atomic_file.h"

#include "platform_graphics.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t sinkBufferSize = 64 * 1024;
constexpr qsizetype maxNameBytes = 255;

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file a save really replaces: the target of a symbolic link, otherwise the path itself.
QString resolvedTarget(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

// Owns the temporary file until it has been renamed into place.
class TemporaryFile {
public:
    // ".<name>.XXXXXX" beside the target; a long name is shortened so the temporary's name
    // still fits where the target's does.
    explicit TemporaryFile(const QByteArray& target)
    {
        const qsizetype slash = target.lastIndexOf('/');
        name = target.left(slash + 1) + '.' + target.mid(slash + 1).left(maxNameBytes - 8)
            + ".XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            throw PlatformError(QStringLiteral("Cannot create the file: %1").arg(errnoText(errno)));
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

    void setMode(mode_t mode)
    {
        if (fchmod(fd, mode) != 0)
            fail(QStringLiteral("Cannot set the file's permissions: %1"), errno);
    }

    void syncAndClose()
    {
        if (fsync(fd) != 0)
            fail(QStringLiteral("Cannot write the file: %1"), errno);
        const int closing = fd;
        fd = -1;
        if (::close(closing) != 0)
            fail(QStringLiteral("Cannot write the file: %1"), errno);
    }

    void renameTo(const QByteArray& target)
    {
        if (::rename(name.constData(), target.constData()) != 0)
            fail(QStringLiteral("Cannot replace the file: %1"), errno);
        committed = true;
    }

    [[noreturn]] static void fail(const QString& text, int error)
    {
        throw PlatformError(text.arg(errnoText(error)));
    }

private:
    QByteArray name;
    int fd = -1;
    bool committed = false;
};

void syncFolder(const QByteArray& target)
{
    const int slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : target.left(std::max(slash, 1));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

void FileSink::flush()
{
    if (!buffer.empty())
        writeOut(buffer.data(), buffer.size());
    buffer.clear();
}

void FileSink::writeOut(const char* data, std::size_t size)
{
    while (size > 0 && !failed()) {
        const ssize_t n = ::write(fd, data, size);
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
    }
}

void writeFileAtomically(const QString& path, const FileWriter& writer)
{
    const QByteArray target = QFile::encodeName(resolvedTarget(path));
    struct stat old { };
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode))
        TemporaryFile::fail(QStringLiteral("Cannot write the file: %1"), EISDIR);

    TemporaryFile temporary(target);
    temporary.setMode(existed ? (old.st_mode & 07777) : newFileMode());
    FileSink sink(temporary.descriptor());
    writer(sink);
    sink.flush();
    if (sink.failed())
        TemporaryFile::fail(QStringLiteral("Cannot write the file: %1"), sink.error());
    temporary.syncAndClose();
    temporary.renameTo(target);
    syncFolder(target);
}
