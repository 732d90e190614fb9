// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for what other programs offer on the clipboard: the first byte picks the type
// the rest is offered as, and the paste's own conversion (the picture decoders for the types
// they read, Qt's readers for the rest) turns it into a bitmap or refuses it with a
// PlatformError; the sanitizers report everything else.
#include "platform_clipboard.h"
#include "platform_picture.h"

#include <QGuiApplication>
#include <QMimeData>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

const char* const offeredAs[] = {
    "image/png",
    "image/bmp",
    "image/jpeg",
    "image/gif",
    "image/x-icon",
    "image/x-portable-pixmap",
    "application/x-qt-image",
    "image/x-ms-bmp",
    "image/vnd.microsoft.icon",
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    QMimeData offer;
    offer.setData(QLatin1String(offeredAs[data[0] % std::size(offeredAs)]),
        QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    if (!offersBitmap(offer))
        __builtin_trap(); // every type above is a picture type
    try {
        const auto bitmap = bitmapFromMimeData(offer);
        if (bitmap->Width() < 1 || bitmap->Height() < 1 || bitmap->Width() > maxPictureSide
            || bitmap->Height() > maxPictureSide)
            __builtin_trap();
    } catch (const PlatformError&) {
    }
    return 0;
}
