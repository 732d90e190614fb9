// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the picture decoders and encoders; not for use outside platform/.
#pragma once

#include "platform_byte_source.h"
#include "platform_graphics.h"
#include "platform_picture_formats.h"
#include "platform_progress.h"

#include <cstdint>
#include <memory>

class FileSink;
class QImage;
class QString;

// Fields at a byte offset, little-endian as BMP and icon files store them; the bytes must be
// there.
inline std::uint16_t littleEndian16(ByteSpan bytes, std::size_t at)
{
    return std::uint16_t(bytes[at] | (bytes[at + 1] << 8));
}
inline std::uint32_t littleEndian32(ByteSpan bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8)
        | (std::uint32_t(bytes[at + 2]) << 16) | (std::uint32_t(bytes[at + 3]) << 24);
}
// Big-endian, as PNG stores its fields.
inline std::uint32_t bigEndian32(ByteSpan bytes, std::size_t at)
{
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16)
        | (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
}

// Pixels of R, G, B samples (`step` bytes apart, the first three of each read) as opaque bitmap
// words. Inline, so that a caller's constant step reaches the loop.
inline void rgbToBitmapRow(const std::uint8_t* from, std::uint32_t* to, std::size_t count, int step)
{
    for (std::size_t x = 0; x < count; ++x, from += step)
        to[x] = 0xFF000000u | std::uint32_t(from[0]) << 16 | std::uint32_t(from[1]) << 8 | from[2];
}

// Throws PlatformError (Damaged, TooLarge, TooManyPixels or ExceedsMemory) unless a width x
// height picture may be decoded (see maxPicturePixels and maxPictureSide); called before a
// decoder allocates anything that grows with the picture.
void checkPictureSize(std::int64_t width, std::int64_t height);
// Throws Damaged unless the bytes left in the file can hold the least that a picture of the
// format needs: a tiny file never costs a huge allocation.
void checkFileCanHold(std::uint64_t bytesLeft, std::uint64_t leastBytes);
// checkPictureSize, then a 32-bit bitmap of that size, every pixel transparent (alpha 0), so
// whatever a decoder leaves unset comes out white.
std::unique_ptr<TBitmap> newPicture(std::int64_t width, std::int64_t height);
// Any QImage as a new picture (newPicture's size rule), colours and straight alpha, not composed.
std::unique_ptr<TBitmap> pictureFromImage(const QImage& image);
// Replaces every pixel by its colour composed over white, alpha 255.
void composeOverWhite(TBitmap& bitmap);

// The registry's decoders (picture_formats.cmake names them). Each reads the file front to back
// into a 32-bit bitmap with alpha, not yet composed unless it says the result is opaque; it
// checks its own signature too, so it may be run on bytes that did not pass the loader's check.
DecodedPicture decodePng(ByteSource& file);
DecodedPicture decodeJpeg(ByteSource& file);
DecodedPicture decodeGif(ByteSource& file);
DecodedPicture decodeBmp(ByteSource& file);
// The largest image of an icon file that reads, the deepest of those as large.
DecodedPicture decodeIcon(ByteSource& file);
DecodedPicture decodeWebp(ByteSource& file);
DecodedPicture decodeTiff(ByteSource& file);
// HEIC, HEIF and AVIF.
DecodedPicture decodeHeif(ByteSource& file);
// One bitmap image of an icon, read from the file's position: its info header, palette, rows
// and transparency mask, at the size its header gives.
DecodedPicture decodeIconBitmap(ByteSource& file);

// What TPicture::LoadFromFile keeps: the decoder of the first format whose signatures or brands
// the first bytes match, run over the file, its result composed over white (unless opaque) and
// turned upright (orientation AsStored). When none matches, the extension (as pictureExtension
// gives it) names the format whose signatures judge them: UnknownExtension for an extension without
// a format, else EmptyFile, Damaged (cut short inside a signature) or WrongFormat.
DecodedPicture loadPicture(const QString& extension, ByteSource& file);
// The format the extension names; throws UnknownExtension for none.
const PictureFormat& formatOrRefuse(const QString& extension);

// Each encoder writes a 24 or 32-bit bitmap (alpha dropped) as one complete file. Sink failures are
// left in the sink for its owner to report; problems of the image itself throw PlatformError.
// Each reports the rows it has written (reportProgress); a stop request fails the sink.
void encodePng(const TBitmap& bitmap, FileSink& sink);
void encodeJpeg(const TBitmap& bitmap, int quality, FileSink& sink);
void encodeGif(const TBitmap& bitmap, FileSink& sink);
void encodeBmp(const TBitmap& bitmap, FileSink& sink);
void encodeWebp(const TBitmap& bitmap, int quality, FileSink& sink);
void encodeTiff(const TBitmap& bitmap, FileSink& sink);

// Throws NoPixels unless the bitmap has pixels to write.
void checkEncodable(const TBitmap& bitmap);
