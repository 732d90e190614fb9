// SPDX-License-Identifier: GPL-3.0-or-later
// The system clipboard behind a small seam: bitmaps in, bitmaps out.
#pragma once

#include "platform_graphics.h"

#include <memory>

#include <QStringList>

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Does the clipboard offer a bitmap (any image format another program put there)?
    virtual bool HasBitmap() = 0;
    // Puts a copy of the bitmap on the clipboard (offered as image/png and image/bmp).
    virtual void SetBitmap(const TBitmap& bitmap) = 0;
    // The offered image as a 32-bit bitmap, transparent parts composed over white.
    // Throws PlatformError (NoPictureOnClipboard, ClipboardUnreadable) when nothing usable is
    // there.
    virtual std::unique_ptr<TBitmap> GetBitmap() = 0;
};

// The clipboard in force: the system one until another is installed.
Clipboard& clipboard();
std::unique_ptr<Clipboard> setClipboard(std::unique_ptr<Clipboard> replacement);

class QImage;
class QMimeData;

// The formats a copied bitmap is offered in, so that other programs can paste it.
QStringList offeredClipboardFormats();
// Clipboard contents for a bitmap: a copy of its pixels, encoded only when a format is asked for.
QMimeData* mimeDataForBitmap(const TBitmap& bitmap);
// Whether clipboard contents offer a picture in any form.
bool offersBitmap(const QMimeData& data);
// The picture in clipboard contents as a 32-bit bitmap over white: data of the registry's
// formats through their decoders and the limits of opening a file (so that whatever opens as a
// file also pastes), other image types through Qt's readers, this program's own copy as it is.
// Throws NoPictureOnClipboard when they offer none, the decoder's size refusal (TooLarge,
// TooManyPixels, ExceedsMemory) for a picture too large to paste, else ClipboardUnreadable when
// none decodes.
std::unique_ptr<TBitmap> bitmapFromMimeData(const QMimeData& data);
// Any QImage (1-bit, indexed, 16-bit, with alpha...) as a 32-bit bitmap, transparent parts
// composed over white as opened files are. Throws NoPixels for an empty image.
std::unique_ptr<TBitmap> bitmapOverWhite(const QImage& image);
