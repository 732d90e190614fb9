// Shared by the picture decoders and encoders; not for use outside platform/.
#pragma once

#include "platform_graphics.h"

#include <cstdint>
#include <memory>
#include <span>

class FileSink;
class QImage;

using ByteSpan = std::span<const std::uint8_t>;

// Throws a clear PlatformError unless a width x height picture may be decoded (see
// maxPicturePixels); called before a decoder allocates anything that grows with the picture.
void checkPictureSize(std::int64_t width, std::int64_t height);
// checkPictureSize, then a 32-bit bitmap of that size, every pixel transparent (alpha 0), so
// whatever a decoder leaves unset comes out white.
std::unique_ptr<TBitmap> newPicture(std::int64_t width, std::int64_t height);
// Any QImage as a new picture (newPicture's size rule), colours and straight alpha, not composed.
std::unique_ptr<TBitmap> pictureFromImage(const QImage& image);
// Replaces every pixel by its colour composed over white, alpha 255.
void composeOverWhite(TBitmap& bitmap);

// Each decoder reads a whole file's bytes into a 32-bit bitmap with alpha, not yet composed.
std::unique_ptr<TBitmap> decodePng(ByteSpan file);
std::unique_ptr<TBitmap> decodeJpeg(ByteSpan file);
std::unique_ptr<TBitmap> decodeGif(ByteSpan file);
std::unique_ptr<TBitmap> decodeBmp(ByteSpan file);

// Each encoder writes a 24 or 32-bit bitmap (alpha dropped) as one complete file. Sink failures are
// left in the sink for its owner to report; problems of the image itself throw PlatformError.
void encodePng(const TBitmap& bitmap, FileSink& sink);
void encodeJpeg(const TBitmap& bitmap, int quality, FileSink& sink);
void encodeGif(const TBitmap& bitmap, FileSink& sink);
void encodeBmp(const TBitmap& bitmap, FileSink& sink);

// Throws unless the bitmap has pixels to write.
void checkEncodable(const TBitmap& bitmap);
