// SPDX-License-Identifier: GPL-3.0-or-later
// PNG reading (the writer is platform_png_writer.cpp): the direct reader of
// platform_png_direct.cpp first, and libpng for every file it declines. libpng reports errors by
// longjmp; each libpng call sequence runs in a small function that owns the setjmp and holds no
// C++ objects, and the caller turns a failed return into PlatformError carrying libpng's own
// words as its detail.
#include "platform_codecs_internal.h"
#include "platform_exif.h"
#include "platform_png_direct.h"
#include "platform_png_messages.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <utility>
#include <vector>

namespace {

struct PngReader {
    PngMessage error;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ByteSource& file;
    int storedBits = 0; // bits per pixel as the file stores them
    bool endedEarly = false; // the file ended before libpng had what it asked for

    explicit PngReader(ByteSource& source)
        : file(source)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
        if (png)
            info = png_create_info_struct(png);
        if (!png || !info)
            throw OutOfMemory();
        png_set_chunk_malloc_max(png, png_alloc_size_t(longestHeldChunk(file.remaining())));
    }
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

void readPngBytes(png_structp png, png_bytep out, std::size_t count)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (reader->file.read(out, count) != count) {
        reader->endedEarly = true;
        png_error(png, "the file ends early");
    }
}

// Header, then the transforms that turn every colour type and depth into 8-bit B, G, R, A.
bool readPngHeader(PngReader& reader)
{
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_set_read_fn(reader.png, &reader, readPngBytes);
    png_read_info(reader.png, reader.info);
    reader.storedBits
        = png_get_bit_depth(reader.png, reader.info) * png_get_channels(reader.png, reader.info);
    png_set_expand(reader.png);
    png_set_scale_16(reader.png);
    png_set_gray_to_rgb(reader.png);
    png_set_bgr(reader.png);
    png_set_filler(reader.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    return true;
}

// The orientation of the eXIf chunk libpng kept (one before the image data, in either byte
// order).
PictureOrientation pngOrientation(const PngReader& reader)
{
    png_uint_32 length = 0;
    png_bytep exif = nullptr;
    if (!png_get_eXIf_1(reader.png, reader.info, &length, &exif))
        return PictureOrientation::AsStored;
    return exifOrientation(ByteSpan(exif, length));
}

bool readPngPixels(PngReader& reader, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_read_image(reader.png, rows);
    return true;
}

// Deflate packs at most 258 bytes into one 2-bit length and distance pair: 1032 to 1.
constexpr std::uint64_t deflateMaxRatio = 1032;

// The least compressed data that can inflate to the picture's rows (filter bytes left out).
std::uint64_t leastPngBytes(std::uint64_t width, std::uint64_t height, int storedBits)
{
    const std::uint64_t pixelBytes = width * height * std::uint64_t(storedBits) / 8;
    return pixelBytes / deflateMaxRatio;
}

// The size rule, judged where the image data begins.
void checkPngSize(
    std::uint32_t width, std::uint32_t height, int storedBits, std::uint64_t bytesLeft)
{
    checkPictureSize(width, height);
    checkFileCanHold(bytesLeft, leastPngBytes(width, height, storedBits));
}

// A file that ends early is damage without libpng's words (they would be our own); any other
// failure carries them.
[[noreturn]] void failed(const PngReader& reader)
{
    reader.file.throwIfFailed();
    if (reader.endedEarly)
        throw PlatformError(ErrorKind::Damaged);
    throw PlatformError(pngReadErrorKind(reader.error), QString::fromUtf8(reader.error.text));
}

} // namespace

DecodedPicture decodePngWithLibpng(ByteSource& file)
{
    PngReader reader(file);
    if (!readPngHeader(reader))
        failed(reader);
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    checkPngSize(width, height, reader.storedBits, file.remaining());
    std::unique_ptr<TBitmap> bitmap = newPicture(width, height);
    if (png_get_rowbytes(reader.png, reader.info) != std::size_t(width) * 4)
        throw PlatformError(ErrorKind::Unsupported);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = bitmap->ScanLine(int(y));
    if (!readPngPixels(reader, rows.data()))
        failed(reader);
    return { std::move(bitmap), pngOrientation(reader) };
}

// The direct reader judges the file the way libpng does up to the image data, so the size rule
// throws the same there as it would after libpng's reading of those chunks.
DecodedPicture decodePng(ByteSource& file)
{
    refuseChunksPastTheEnd(file);
    const std::uint64_t start = file.position();
    if (const std::optional<PngLayout> layout = readPngLayout(file)) {
        const PngImageHeader& header = layout->header;
        checkPngSize(header.width, header.height, header.bitsPerPixel(), file.remaining());
        if (std::unique_ptr<TBitmap> bitmap = readPngImageData(file, *layout))
            return { std::move(bitmap), layout->orientation };
        if (stopRequested())
            throw PlatformError(ErrorKind::Cancelled);
    }
    file.seek(start);
    return decodePngWithLibpng(file);
}
