// SPDX-License-Identifier: GPL-3.0-or-later
// The user's settings (~/.config/Vodra/Vodra.conf, where QSettings keeps them, in its format and
// under its lock file, so that every instance, of any version, takes turns): read once when the
// window is made, kept in memory, and written whole without ever making the window wait.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

class UserSettings : public QObject {
public:
    // Reads the file, waiting a few hundred milliseconds at most for another instance to finish
    // writing it. A file larger than maxBytes, or one that does not parse, is set aside (renamed
    // to <name>.unreadable) and the defaults apply. A lock left by an instance that is provably
    // gone is cleared.
    explicit UserSettings(QObject* owner);
    // A write still waiting for the lock is tried once more, without waiting.
    ~UserSettings() override;
    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;

    static constexpr qint64 maxBytes = 1 << 20;

    // Invalid when not set.
    QVariant value(const QString& key) const { return values.value(key); }
    // Kept at once, and written when the lock can be had at once; else the write is tried again
    // a little later, a few times, with whatever the settings are by then.
    void setValue(const QString& key, const QVariant& value);

private:
    void read();
    void setAside();
    // True when done with: written, or not writable at all; false when the lock is taken.
    bool tryWrite();

    QString path; // the settings file
    QString lockPath; // QSettings' lock file beside it
    QVariantMap values;
    QTimer retry;
    int retriesLeft = 0;
};
