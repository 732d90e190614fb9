// SPDX-License-Identifier: GPL-3.0-or-later
// UserSettings: one bounded read at start-up, writes that never wait for the lock, and the
// clearing of a lock its holder left behind.
#include "u_vodra_ayarlar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryFile>

#include <chrono>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto readWait = 300ms; // for another instance's write to end, at start-up
constexpr auto retryInterval = 250ms;
constexpr int retries = 40;
// Qt makes its lock file empty and then locks it (flock) and writes its holder's process id
// into it at once; an empty one this old, that nobody holds, was left by a holder that died.
constexpr auto emptyLockAge = 1s;

// Where QSettings keeps the user's Vodra/Vodra.conf: the folder of a settings object of the
// organization alone, whose file does not exist, so that nothing large is read to find it.
QString settingsFilePath()
{
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vodra"));
    return QFileInfo(probe.fileName()).absolutePath() + QStringLiteral("/Vodra/Vodra.conf");
}

bool olderThan(const struct stat& info, std::chrono::nanoseconds age)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::chrono::seconds(now.tv_sec - info.st_mtim.tv_sec)
        + std::chrono::nanoseconds(now.tv_nsec - info.st_mtim.tv_nsec)
        >= age;
}

// QLockFile removes a lock whose holder's process is gone; one whose holder died before writing
// its process id into it is judged here: empty, not new, and locked by nobody.
void clearAbandonedLock(const QString& lockPath)
{
    const QByteArray name = QFile::encodeName(lockPath);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held { };
    struct stat named { };
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_size == 0
        && olderThan(held, emptyLockAge) && ::flock(fd, LOCK_SH | LOCK_NB) == 0
        && ::lstat(name.constData(), &named) == 0 && named.st_ino == held.st_ino
        && named.st_dev == held.st_dev)
        ::unlink(name.constData());
    ::close(fd);
}

} // namespace

UserSettings::UserSettings(QObject* owner)
    : QObject(owner)
    , path(settingsFilePath())
    , lockPath(path + QStringLiteral(".lock"))
{
    retry.setInterval(retryInterval);
    connect(&retry, &QTimer::timeout, this, [this] {
        if (tryWrite() || --retriesLeft <= 0)
            retry.stop();
    });
    read();
}

UserSettings::~UserSettings()
{
    if (retry.isActive())
        tryWrite();
}

void UserSettings::setValue(const QString& key, const QVariant& value)
{
    values.insert(key, value);
    retriesLeft = retries;
    if (tryWrite())
        retry.stop();
    else if (!retry.isActive())
        retry.start();
}

// Writers replace the file whole by a rename, so it is read even when the wait for a writer runs
// out: it is the old file or the new one, never half of one. Only a file read under the lock is
// set aside for not parsing.
void UserSettings::read()
{
    clearAbandonedLock(lockPath);
    QLockFile lock(lockPath);
    const bool locked = lock.tryLock(int(std::chrono::milliseconds(readWait).count()));
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink())
        return;
    if (!file.isFile() || file.size() > maxBytes)
        return setAside();
    const QSettings stored(path, QSettings::IniFormat);
    const QStringList keys = stored.allKeys(); // the file is read here, and judged
    if (stored.status() != QSettings::NoError) {
        if (locked)
            setAside();
        return;
    }
    for (const QString& key : keys)
        values.insert(key, stored.value(key));
}

void UserSettings::setAside()
{
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(path + QStringLiteral(".unreadable"));
    (void)::rename(from.constData(), to.constData());
}

// Into a temporary file beside the settings, in QSettings' format, then renamed over them.
bool UserSettings::tryWrite()
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return true;
    clearAbandonedLock(lockPath);
    QLockFile lock(lockPath);
    if (!lock.tryLock(0))
        return lock.error() != QLockFile::LockFailedError;
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return true;
    temporary.close();
    {
        QSettings written(temporary.fileName(), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            written.setValue(it.key(), it.value());
        written.sync();
        if (written.status() != QSettings::NoError)
            return true;
    }
    if (::rename(QFile::encodeName(temporary.fileName()).constData(),
            QFile::encodeName(path).constData())
        == 0)
        temporary.setAutoRemove(false);
    return true;
}
