// SPDX-License-Identifier: GPL-3.0-or-later
// PNG reading without libpng for the files that need none of its judgement: the chunks are
// walked here, the image data inflated in one go by libdeflate straight into the bitmap's own
// memory and the rows restored in place. Anything this reader does not vouch for (an
// interlaced or damaged file, an odd chunk, a layout whose filtered rows outgrow the bitmap) it
// declines before it has decided anything, and the caller reads the file again with libpng,
// which gives the user its own verdict. What it accepts, libpng would read to the same pixels
// without an error, with one exception: a deflate stream using the length and distance codes
// the format reserves (286 and 287, 30 and 31), which no encoder writes, is inflated by
// libdeflate where zlib refuses it.
#pragma once

#include "platform_byte_source.h"
#include "platform_picture_formats.h"
#include "platform_png_pixels.h"

#include <cstdint>
#include <memory>
#include <optional>

class TBitmap;

// What the chunks before the image data say: where the image data begins (the file stands just
// past the first IDAT chunk's header), how long its first chunk is, and the orientation of its
// eXIf chunk.
struct PngLayout {
    PngImageHeader header;
    PngColours colours;
    std::uint32_t firstDataLength = 0;
    PictureOrientation orientation = PictureOrientation::AsStored;
    bool exifSeen = false;
};

// Throws Damaged when a chunk before the image data claims more bytes than the file has left: a
// short file that claims a huge chunk (text, a profile, EXIF) is refused at once, before either
// reader allocates what the claim asks for. Anything else is left to the readers; the file is
// back where it stood.
void refuseChunksPastTheEnd(ByteSource& file);

// The longest chunk either reader holds in memory (text, profiles, eXIf...) when the file has
// bytesLeft bytes from its signature on: libpng's own limit, and never more than the file holds,
// so a short file that claims a huge chunk is refused at the chunk's header, before anything is
// allocated for it.
std::uint64_t longestHeldChunk(std::uint64_t bytesLeft);

// The signature and the chunks up to the first image data, or nullopt to leave the file to
// libpng.
std::optional<PngLayout> readPngLayout(ByteSource& file);

// The picture from the image data that follows, or nullptr to leave the file to libpng. Throws
// only what allocating the picture throws.
std::unique_ptr<TBitmap> readPngImageData(ByteSource& file, const PngLayout& layout);

// libpng's reading of the file from where it stands, the whole of what decodePng does for a
// file the direct reader declines (in platform_png.cpp).
DecodedPicture decodePngWithLibpng(ByteSource& file);
