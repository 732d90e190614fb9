// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for one picture format (VODRA_FUZZ_EXTENSION): any bytes go through the
// decoder the loader picks for that extension and its compose step, from memory through the same
// byte source the loader reads files with. Each input must end in a picture within the size rule
// or a PlatformError; the sanitizers report everything else.
#include "platform_codecs_internal.h"
#include "platform_picture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ByteSource file(ByteSpan(data, size));
    try {
        const auto picture = loadPicture(QStringLiteral(VODRA_FUZZ_EXTENSION), file).bitmap;
        const long long pixels = 1LL * picture->Width() * picture->Height();
        if (picture->Width() < 1 || picture->Height() < 1 || picture->Width() > maxPictureSide
            || picture->Height() > maxPictureSide || pixels > maxPicturePixels)
            __builtin_trap();
    } catch (const PlatformError&) {
    }
    return 0;
}
