// SPDX-License-Identifier: GPL-3.0-or-later
// giflib's error codes as typed errors, for the GIF reader and the writer.
#pragma once

#include "platform_error.h"

#include <gif_lib.h>

#include <QString>

inline QString gifErrorText(int code)
{
    const char* text = GifErrorString(code);
    return text ? QString::fromUtf8(text) : QStringLiteral("GIF error %1").arg(code);
}

// Our reads fail only at the end of the file, and giflib leaves some of those failures without
// a code: damage without giflib's words. Every other failure carries them.
inline PlatformError gifReadError(int code)
{
    switch (code) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_SUCCEEDED:
        return PlatformError(ErrorKind::Damaged);
    case D_GIF_ERR_NOT_GIF_FILE:
        return PlatformError(ErrorKind::WrongFormat, QStringLiteral("GIF"));
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        return PlatformError(ErrorKind::OutOfMemory);
    default:
        return PlatformError(ErrorKind::Damaged, gifErrorText(code));
    }
}

// A failing sink is reported by its owner; these are giflib's own failures.
inline PlatformError gifWriteError(int code)
{
    if (code == E_GIF_ERR_NOT_ENOUGH_MEM)
        return PlatformError(ErrorKind::OutOfMemory);
    return PlatformError(ErrorKind::EncoderFailed, gifErrorText(code));
}
