// SPDX-License-Identifier: GPL-3.0-or-later
// What the TIFF reader and writer hand libtiff alike: handlers that keep its messages to the
// file at hand (never the process's global handlers), and the client procedures it needs but
// neither uses.
#pragma once

#include <QString>

#include <tiffio.h>

// libtiff's first error about one file, in its own words ("Not a TIFF file, bad magic number").
struct TiffMessages {
    QString first;
};

// For TIFFOpenOptionsSetErrorHandlerExtR, with a TiffMessages as its user data.
int keepFirstTiffError(TIFF*, void* messages, const char* module, const char* format, va_list);
// For TIFFOpenOptionsSetWarningHandlerExtR: warnings (unknown tags...) are not shown.
int ignoreTiffWarning(TIFF*, void*, const char*, const char*, va_list);

// TIFFClientOpenExt with these handlers ("r" or "w" mode, never memory-mapped); null when
// libtiff refuses, its words then in messages. Throws OutOfMemory when the options cannot be had.
TIFF* openTiff(const char* mode, thandle_t handle, TIFFReadWriteProc read, TIFFReadWriteProc write,
    TIFFSeekProc seek, TIFFSizeProc size, TiffMessages& messages);
