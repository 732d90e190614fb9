// SPDX-License-Identifier: GPL-3.0-or-later
// libpng's error and warning callbacks, shared by the PNG reader and writer. An error keeps
// libpng's own text, the detail of the error it becomes, and longjmps back into the small
// function that made the failing call; warnings are not shown.
#pragma once

#include "platform_error.h"

#include <png.h>

#include <QByteArray>

#include <cstdio>

struct PngMessage {
    char text[256] = "PNG error";
};

inline void onPngError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<PngMessage*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

inline void onPngWarning(png_structp, png_const_charp) { }

// libpng words its errors only; those about memory ("Out of memory", "insufficient memory...")
// are refusals of memory, every other one of a file it reads is damage.
inline ErrorKind pngReadErrorKind(const PngMessage& message)
{
    return QByteArray(message.text).toLower().contains("memory") ? ErrorKind::OutOfMemory
                                                                 : ErrorKind::Damaged;
}
