// SPDX-License-Identifier: GPL-3.0-or-later
// Running out of memory for real: the process's address space (RLIMIT_AS) held just above what
// it uses, so the real allocator refuses. AddressSanitizer reserves address space of its own, so
// tests that use this skip themselves under it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>

#include <cstddef>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool addressSanitizer = true;
#else
inline constexpr bool addressSanitizer = false;
#endif
#else
inline constexpr bool addressSanitizer = false;
#endif

// The process's address space now (VmSize), in bytes; 0 when the system does not say.
inline std::size_t addressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return std::size_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

// Holds the address space to what the process uses now plus `room` while it lives.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::size_t room)
    {
        ::getrlimit(RLIMIT_AS, &saved);
        const std::size_t used = addressSpaceInUse();
        rlimit low = saved;
        low.rlim_cur = rlim_t(used + room);
        holds = used > 0 && low.rlim_cur <= saved.rlim_max && ::setrlimit(RLIMIT_AS, &low) == 0;
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &saved); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    bool holds = false;

private:
    rlimit saved {};
};
