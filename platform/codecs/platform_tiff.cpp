// TIFF through libtiff: the first page, in any layout libtiff's RGBA interface reads (strips or
// tiles, 1 to 16 bits, grey, palette, RGB, CMYK, YCbCr, with or without alpha), as stored, with
// its orientation tag for the loader to apply: the RGBA interface would otherwise flip some
// orientations itself, and only half of them. libtiff reads
// through client procedures over the byte source; its messages go to a handler of this file
// only, the first error becoming the detail of the failure.
#include "platform_codecs_internal.h"
#include "platform_tiff_io.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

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
    }
    ~RgbaReader() { TIFFRGBAImageEnd(&image); }
    RgbaReader(const RgbaReader&) = delete;
    RgbaReader& operator=(const RgbaReader&) = delete;
    TIFFRGBAImage image {};
};

// libtiff's packed words hold R in the low byte and colours premultiplied by alpha; the bitmap's
// hold B there, with straight alpha. Composed over white here, as the loader would compose
// straight colours, so the loader finds every pixel opaque.
void toBitmapOrder(TBitmap& bitmap)
{
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* word = reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            const std::uint32_t w = word[x];
            const std::uint32_t white = 255 - (w >> 24);
            std::uint32_t out = 0xFF000000u;
            out |= std::min<std::uint32_t>(255, (w & 0xFF) + white) << 16;
            out |= std::min<std::uint32_t>(255, ((w >> 8) & 0xFF) + white) << 8;
            out |= std::min<std::uint32_t>(255, ((w >> 16) & 0xFF) + white);
            word[x] = out;
        }
    }
}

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
    toBitmapOrder(*decoded.bitmap);
    decoded.orientation = orientationOf(opened.tiff);
    return decoded;
}
