// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_tiff_io.h"

#include "platform_error.h"

#include <cstdarg>
#include <cstdio>

// Opens a TIFF over the caller's own read, write, seek and size procedures, with error and warning
// handlers attached to that one handle: the first error's text is kept and warnings are dropped.
// The TiffMessages is registered by address, so it must outlive the returned TIFF.
int keepFirstTiffError(TIFF*, void* messages, const char*, const char* format, va_list arguments)
{
    auto& kept = *static_cast<TiffMessages*>(messages);
    if (kept.first.isEmpty()) {
        // Longer messages are cut to 511 bytes plus the terminator.
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        kept.first = QString::fromUtf8(text);
    }
    return 1; // handled: nothing reaches the global handler
}

int ignoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

namespace {

// The handle stays the caller's: closing the TIFF does not end it.
int closeNothing(thandle_t) { return 0; }

int mapNothing(thandle_t, void**, toff_t*) { return 0; }

void unmapNothing(thandle_t, void*, toff_t) { }

} // namespace

TIFF* openTiff(const char* mode, thandle_t handle, TIFFReadWriteProc read, TIFFReadWriteProc write,
    TIFFSeekProc seek, TIFFSizeProc size, TiffMessages& messages)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        throw OutOfMemory();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstTiffError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreTiffWarning, nullptr);
    // "m": no memory mapping, the procedures see every byte.
    const QByteArray unmapped = QByteArray(mode) + 'm';
    TIFF* tiff = TIFFClientOpenExt("", unmapped.constData(), handle, read, write, seek,
        closeNothing, size, mapNothing, unmapNothing, options);
    // Needed only during the open, so freed even when that failed and tiff is null.
    TIFFOpenOptionsFree(options);
    return tiff;
}
