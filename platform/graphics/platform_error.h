// The errors the platform raises (allocation, codecs, clipboard, printing...).
#pragma once

#include <stdexcept>

#include <QString>

// Carries the message that the user is shown.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Memory for pixels was refused; "Bellek yetersiz". Callers that can free memory (the canvas
// gives up history) catch exactly this and try once more.
class OutOfMemory : public PlatformError {
public:
    OutOfMemory();
};

// The system's text for an errno value, as the user's locale words it.
QString errnoText(int error);
