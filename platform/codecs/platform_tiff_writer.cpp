// The TIFF writer: 24-bit RGB in strips of about 64 KiB, deflate-compressed with the horizontal
// predictor. libtiff seeks back to patch offsets as it writes, so the file is made in memory
// and handed to the sink whole.
#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"
#include "platform_tiff_io.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <tiffio.h>

namespace {

constexpr std::size_t stripBytes = 64 * 1024;

// A file in memory for libtiff: it grows as libtiff writes past its end.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::uint64_t at = 0;
    bool outOfMemory = false;
};

MemoryFile& memoryOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t writeTo(thandle_t handle, void* data, tmsize_t size)
{
    MemoryFile& file = memoryOf(handle);
    const std::uint64_t end = file.at + std::uint64_t(size);
    try {
        if (end > file.bytes.size())
            file.bytes.resize(std::size_t(end));
    } catch (const std::bad_alloc&) {
        file.outOfMemory = true;
        return -1;
    }
    std::memcpy(file.bytes.data() + file.at, data, std::size_t(size));
    file.at = end;
    return size;
}

tmsize_t readBack(thandle_t handle, void* data, tmsize_t size)
{
    MemoryFile& file = memoryOf(handle);
    const std::uint64_t available = file.at < file.bytes.size() ? file.bytes.size() - file.at : 0;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(available, std::uint64_t(size)));
    std::memcpy(data, file.bytes.data() + file.at, n);
    file.at += n;
    return tmsize_t(n);
}

toff_t seekIn(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = memoryOf(handle);
    file.at = whence == SEEK_CUR ? file.at + offset
        : whence == SEEK_END     ? file.bytes.size() + offset
                                 : offset;
    return file.at;
}

toff_t sizeOfMemory(thandle_t handle) { return memoryOf(handle).bytes.size(); }

struct TiffWriter {
    TiffWriter()
    {
        tiff = openTiff("w", &file, readBack, writeTo, seekIn, sizeOfMemory, messages);
        if (!tiff)
            fail();
    }
    ~TiffWriter()
    {
        if (tiff)
            TIFFCleanup(tiff); // without writing what is not yet written
    }
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;
    [[noreturn]] void fail() const
    {
        if (file.outOfMemory)
            throw OutOfMemory();
        throw PlatformError(ErrorKind::EncoderFailed, messages.first);
    }
    MemoryFile file;
    TiffMessages messages;
    TIFF* tiff = nullptr;
};

void setTags(TIFF* tiff, const TBitmap& bitmap, std::uint32_t rowsPerStrip)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(bitmap.Width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(bitmap.Height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
}

// The bitmap's B, G, R(, A) rows as R, G, B.
void rgbRows(const TBitmap& bitmap, int first, int count, std::uint8_t* out)
{
    const int step = bitmap.PixelFormat() == pf24bit ? 3 : 4;
    for (int y = first; y < first + count; ++y) {
        const std::uint8_t* from = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, from += step, out += 3) {
            out[0] = from[2];
            out[1] = from[1];
            out[2] = from[0];
        }
    }
}

} // namespace

void encodeTiff(const TBitmap& bitmap, FileSink& sink)
{
    checkEncodable(bitmap);
    const std::size_t rowBytes = std::size_t(bitmap.Width()) * 3;
    const int rowsPerStrip = int(std::clamp<std::size_t>(stripBytes / rowBytes, 1, 65535));
    TiffWriter writer;
    setTags(writer.tiff, bitmap, std::uint32_t(rowsPerStrip));
    std::vector<std::uint8_t> strip(rowBytes * std::size_t(rowsPerStrip));
    for (int first = 0, index = 0; first < bitmap.Height(); first += rowsPerStrip, ++index) {
        const int rows = std::min(rowsPerStrip, bitmap.Height() - first);
        rgbRows(bitmap, first, rows, strip.data());
        if (TIFFWriteEncodedStrip(writer.tiff, std::uint32_t(index), strip.data(),
                tmsize_t(rowBytes * std::size_t(rows)))
            < 0)
            writer.fail();
    }
    if (!TIFFWriteDirectory(writer.tiff))
        writer.fail();
    sink.write(writer.file.bytes.data(), writer.file.bytes.size());
}
