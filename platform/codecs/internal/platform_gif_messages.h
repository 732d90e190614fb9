// giflib's error codes as text for the user, shared by the GIF reader and writer.
#pragma once

#include <gif_lib.h>

#include <QString>

inline QString gifErrorText(int code)
{
    // Our reads fail only at the end of the file; giflib leaves some of those failures
    // without a code.
    if (code == D_GIF_ERR_READ_FAILED || code == D_GIF_SUCCEEDED)
        return QStringLiteral("The GIF file is truncated");
    const char* text = GifErrorString(code);
    return text ? QString::fromUtf8(text) : QStringLiteral("GIF error %1").arg(code);
}
