// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the EXIF reader: any bytes as the block a JPEG segment, a PNG chunk or a
// WebP chunk hands it. Each input must end in one of the eight orientations, never a read past
// the block (the sanitizers report it).
#include "platform_exif.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto orientation = exifOrientation(ByteSpan(data, size));
    if (orientation < PictureOrientation::AsStored
        || orientation > PictureOrientation::TurnAnticlockwise)
        __builtin_trap();
    return 0;
}
