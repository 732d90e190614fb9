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

int closeNothing(thandle_t);
int mapNothing(thandle_t, void**, toff_t*);
void unmapNothing(thandle_t, void*, toff_t);
