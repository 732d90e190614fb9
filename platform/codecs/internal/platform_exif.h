// SPDX-License-Identifier: GPL-3.0-or-later
// The orientation an EXIF block records, as JPEG's APP1 "Exif" segment, PNG's eXIf chunk and
// WebP's EXIF chunk carry it.
#pragma once

#include "platform_byte_source.h"
#include "platform_picture_formats.h"

// The block is a TIFF header ("II*\0" or "MM\0*"), optionally preceded by "Exif\0\0", and what
// follows it. Reads only the first directory's orientation tag (274), never past the block, and
// checks every offset: a missing tag, a value other than 1 to 8, or a damaged block all give
// AsStored, so an orientation never makes an open fail.
PictureOrientation exifOrientation(ByteSpan exif);

// True when the bytes start with "Exif\0\0", as an APP1 segment of EXIF does (XMP's APP1 does not).
bool hasExifPrefix(ByteSpan bytes);
