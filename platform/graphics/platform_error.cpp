#include "platform_error.h"

#include <cstring>

PlatformError::PlatformError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

OutOfMemory::OutOfMemory()
    : PlatformError(QStringLiteral("Bellek yetersiz"))
{
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
