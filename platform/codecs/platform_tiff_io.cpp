#include "platform_tiff_io.h"

#include <cstdarg>
#include <cstdio>

int keepFirstTiffError(TIFF*, void* messages, const char*, const char* format, va_list arguments)
{
    auto& kept = *static_cast<TiffMessages*>(messages);
    if (kept.first.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        kept.first = QString::fromUtf8(text);
    }
    return 1; // handled: nothing reaches the global handler
}

int ignoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

int closeNothing(thandle_t) { return 0; }

int mapNothing(thandle_t, void**, toff_t*) { return 0; }

void unmapNothing(thandle_t, void*, toff_t) { }
