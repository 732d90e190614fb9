// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF through libtiff: the first page, in any layout libtiff's RGBA interface reads (strips or
// tiles, 1 to 16 bits, grey, palette, RGB, CMYK, YCbCr, with or without alpha), as stored, with
// its orientation tag for the loader to apply: the RGBA interface would otherwise flip some
// orientations itself, and only half of them. Each strip or tile goes into the bitmap's order,
// composed over white, as libtiff hands it over, so no pass over the whole picture follows.
// libtiff reads through client procedures over the byte source; its messages go to a handler
// of this file only, the first error becoming the detail of the failure.
#include "platform_codecs_internal.h"
#include "platform_tiff_io.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <type_traits>
#include <utility>

#include <tiffio.h>

namespace {

ByteSource& sourceOf(thandle_t handle) { return *static_cast<ByteSource*>(handle); }

tmsize_t readFrom(thandle_t handle, void* data, tmsize_t size)
{
    return size < 0 ? -1 : tmsize_t(sourceOf(handle).read(data, std::size_t(size)));
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    ByteSource& file = sourceOf(handle);
    const std::uint64_t target = whence == SEEK_CUR ? file.position() + offset
        : whence == SEEK_END                        ? file.size() + offset
                                                    : offset;
    return file.seek(target) ? target : toff_t(-1);
}

toff_t sizeOf(thandle_t handle) { return sourceOf(handle).size(); }

// The largest part a compression can make of one byte of its data: PackBits turns two bytes into
// 128, LZW's 12-bit codes stand for at most 4096 bytes, deflate reaches 1032:1. The others
// (JPEG, fax codes, LZMA, ZSTD...) may code a blank page in next to nothing: no bound.
std::uint64_t largestExpansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_LZW:
        return 2731;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    default:
        return 0;
    }
}

// The bytes the strips or tiles hold, in the file, against the bytes they decode to: a tiny
// file that declares a huge picture is refused before the picture exists.
void checkStoredData(TIFF* tiff, std::uint64_t fileSize, std::uint32_t height)
{
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const std::uint32_t parts = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint64_t stored = 0;
    for (std::uint32_t part = 0; part < parts; ++part) {
        const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, part);
        checkFileCanHold(fileSize, TIFFGetStrileOffset(tiff, part) + bytes);
        stored += bytes;
    }
    std::uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::uint64_t expansion = largestExpansion(compression);
    if (expansion == 0)
        return;
    const std::uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    const std::uint64_t decoded
        = tiled ? TIFFTileSize64(tiff) * parts : TIFFVStripSize64(tiff, height) * planes;
    // Parts may share their bytes; the file holds no more than itself.
    checkFileCanHold(std::min(stored, fileSize), (decoded + expansion - 1) / expansion);
}

struct TiffFile {
    explicit TiffFile(ByteSource& file)
    {
        tiff = openTiff("r", &file, readFrom, writeNothing, seekTo, sizeOf, messages);
        file.throwIfFailed();
        if (!tiff)
            throw PlatformError(ErrorKind::Damaged, messages.first);
    }
    ~TiffFile() { TIFFClose(tiff); }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
    TIFF* tiff = nullptr;
    TiffMessages messages;
};

// libtiff's packed words hold R in the low byte and colours premultiplied by alpha; the bitmap's
// hold B there, with straight alpha. Composed over white here, as the loader would compose
// straight colours, so the loader finds every pixel opaque.
std::uint32_t bitmapWord(std::uint32_t w)
{
    const std::uint32_t white = 255 - (w >> 24);
    return 0xFF000000u | std::min<std::uint32_t>(255, (w & 0xFF) + white) << 16
        | std::min<std::uint32_t>(255, ((w >> 8) & 0xFF) + white) << 8
        | std::min<std::uint32_t>(255, ((w >> 16) & 0xFF) + white);
}

// A block libtiff's put routine has just written, while it is still in the cache: w x h words
// from cp, rows w + toskew words apart, as the put routines lay them out.
void toBitmapOrder(std::uint32_t* cp, std::uint32_t w, std::uint32_t h, std::int32_t toskew)
{
    for (std::uint32_t row = 0; row < h; ++row, cp += std::ptrdiff_t(w) + toskew)
        for (std::uint32_t x = 0; x < w; ++x)
            cp[x] = bitmapWord(cp[x]);
}

// Put routines in place of libtiff's: every pixel they leave is in the bitmap's order and opaque,
// and they count the pixels, so that a picture libtiff did not cover wholly is still composed.
struct RgbaReader {
    RgbaReader(TIFF* tiff, const QString& firstError)
    {
        char words[1024] = {};
        if (!TIFFRGBAImageOK(tiff, words))
            throw PlatformError(ErrorKind::Unsupported, QString::fromUtf8(words));
        if (!TIFFRGBAImageBegin(&image, tiff, 1, words))
            throw PlatformError(
                ErrorKind::Damaged, firstError.isEmpty() ? QString::fromUtf8(words) : firstError);
        // Rows as stored: the orientation tag is the loader's to apply, once.
        image.orientation = ORIENTATION_TOPLEFT;
        image.req_orientation = ORIENTATION_TOPLEFT;
        takeOverPutRoutine();
    }
    ~RgbaReader() { TIFFRGBAImageEnd(&image); }
    RgbaReader(const RgbaReader&) = delete;
    RgbaReader& operator=(const RgbaReader&) = delete;

    TIFFRGBAImage image {}; // first: libtiff hands the put routines a pointer to it
    tileContigRoutine libraryContig = nullptr;
    tileSeparateRoutine librarySeparate = nullptr;
    std::uint64_t pixelsPut = 0;

private:
    static RgbaReader& readerOf(TIFFRGBAImage* image)
    {
        return *reinterpret_cast<RgbaReader*>(image);
    }
    // Chosen as libtiff's TIFFRGBAImageBegin chose: it picks putRGBcontig8bittile exactly here.
    bool plainRgb8() const
    {
        return image.isContig && image.photometric == PHOTOMETRIC_RGB && image.bitspersample == 8
            && image.alpha == 0 && image.samplesperpixel >= 3 && image.put.contig;
    }
    void takeOverPutRoutine()
    {
        if (plainRgb8()) {
            image.put.contig = putRgb8;
        } else if (image.isContig && image.put.contig) {
            libraryContig = std::exchange(image.put.contig, putContig);
        } else if (!image.isContig && image.put.separate) {
            librarySeparate = std::exchange(image.put.separate, putSeparate);
        }
    }
    // 8-bit RGB without alpha, the commonest layout (and ours), straight from the samples into
    // the bitmap's order: what libtiff's own routine for it writes, byte-swapped, in one pass.
    static void putRgb8(TIFFRGBAImage* image, std::uint32_t* cp, std::uint32_t, std::uint32_t,
        std::uint32_t w, std::uint32_t h, std::int32_t fromskew, std::int32_t toskew,
        unsigned char* pp)
    {
        const int step = image->samplesperpixel;
        const std::ptrdiff_t fromRow = (std::ptrdiff_t(w) + fromskew) * step;
        for (std::uint32_t row = 0; row < h;
             ++row, cp += std::ptrdiff_t(w) + toskew, pp += fromRow) {
            if (step == 3) // a constant step, for the compiler
                rgbToBitmapRow(pp, cp, w, 3);
            else
                rgbToBitmapRow(pp, cp, w, step);
        }
        readerOf(image).pixelsPut += std::uint64_t(w) * h;
    }
    static void putContig(TIFFRGBAImage* image, std::uint32_t* cp, std::uint32_t x, std::uint32_t y,
        std::uint32_t w, std::uint32_t h, std::int32_t fromskew, std::int32_t toskew,
        unsigned char* pp)
    {
        RgbaReader& reader = readerOf(image);
        reader.libraryContig(image, cp, x, y, w, h, fromskew, toskew, pp);
        toBitmapOrder(cp, w, h, toskew);
        reader.pixelsPut += std::uint64_t(w) * h;
    }
    static void putSeparate(TIFFRGBAImage* image, std::uint32_t* cp, std::uint32_t x,
        std::uint32_t y, std::uint32_t w, std::uint32_t h, std::int32_t fromskew,
        std::int32_t toskew, unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* a)
    {
        RgbaReader& reader = readerOf(image);
        reader.librarySeparate(image, cp, x, y, w, h, fromskew, toskew, r, g, b, a);
        toBitmapOrder(cp, w, h, toskew);
        reader.pixelsPut += std::uint64_t(w) * h;
    }
};

static_assert(std::is_standard_layout_v<RgbaReader>); // so image and the reader share an address

// The tag's values are EXIF's, 1 to 8; any other shows the picture as stored.
PictureOrientation orientationOf(TIFF* tiff)
{
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    return orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT
        ? PictureOrientation(orientation)
        : PictureOrientation::AsStored;
}

} // namespace

DecodedPicture decodeTiff(ByteSource& file)
{
    TiffFile opened(file);
    std::uint32_t width = 0, height = 0;
    TIFFGetField(opened.tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(opened.tiff, TIFFTAG_IMAGELENGTH, &height);
    checkPictureSize(width, height);
    checkStoredData(opened.tiff, file.size(), height);

    RgbaReader reader(opened.tiff, opened.messages.first);
    DecodedPicture decoded;
    decoded.bitmap = newPicture(width, height);
    if (decoded.bitmap->BytesPerLine() != std::ptrdiff_t(width) * 4)
        throw PlatformError(ErrorKind::Unexpected, QStringLiteral("bitmap rows padded"));
    const int read = TIFFRGBAImageGet(&reader.image,
        reinterpret_cast<std::uint32_t*>(decoded.bitmap->ScanLine(0)), width, height);
    file.throwIfFailed();
    if (!read)
        throw PlatformError(ErrorKind::Damaged, opened.messages.first);
    decoded.opaque = reader.pixelsPut == std::uint64_t(width) * height;
    decoded.orientation = orientationOf(opened.tiff);
    return decoded;
}
