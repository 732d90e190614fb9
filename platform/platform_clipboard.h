// The system clipboard behind a small seam: bitmaps in, bitmaps out.
#pragma once

#include "platform_graphics.h"

#include <memory>

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Does the clipboard offer a bitmap (any image format another program put there)?
    virtual bool HasBitmap() = 0;
    // Puts a copy of the bitmap on the clipboard (offered as image/png and image/bmp).
    virtual void SetBitmap(const TBitmap& bitmap) = 0;
    // The offered image as a 32-bit bitmap, transparent parts composed over white.
    // Throws PlatformError when nothing usable is there.
    virtual std::unique_ptr<TBitmap> GetBitmap() = 0;
};

// The clipboard in force: the system one until another is installed.
Clipboard& clipboard();
std::unique_ptr<Clipboard> setClipboard(std::unique_ptr<Clipboard> replacement);
