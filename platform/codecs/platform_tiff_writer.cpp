// SPDX-License-Identifier: GPL-3.0-or-later
// The TIFF writer: 24-bit RGB in strips of about 64 KiB, deflate-compressed with the horizontal
// predictor. libtiff writes the file front to back through the sink, except that it seeks back
// to patch the header's offset of the directory once that is written.
#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"
#include "platform_progress.h"
#include "platform_tiff_io.h"

#include <algorithm>
#include <vector>

#include <tiffio.h>

namespace {

constexpr std::size_t stripBytes = 64 * 1024;

// The sink as a file for libtiff, which writes a directory's values after the room it leaves for
// the directory, and the directory after them: a write past the end fills the gap with zeros
// first, one below it overwrites.
struct SinkFile {
    FileSink& sink;
    std::uint64_t at = 0;
};

SinkFile& fileOf(thandle_t handle) { return *static_cast<SinkFile*>(handle); }

// A failed write stops libtiff at once; the sink keeps the reason for its owner.
tmsize_t writeTo(thandle_t handle, void* data, tmsize_t size)
{
    SinkFile& file = fileOf(handle);
    FileSink& sink = file.sink;
    static constexpr std::uint8_t zeros[256] {};
    while (sink.size() < file.at)
        sink.write(
            zeros, std::size_t(std::min<std::uint64_t>(sizeof zeros, file.at - sink.size())));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t below
        = std::size_t(std::min<std::uint64_t>(std::uint64_t(size), sink.size() - file.at));
    if (below > 0)
        sink.overwrite(file.at, bytes, below);
    sink.write(bytes + below, std::size_t(size) - below);
    file.at += std::uint64_t(size);
    return sink.failed() ? -1 : size;
}

tmsize_t readNothing(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekIn(thandle_t handle, toff_t offset, int whence)
{
    SinkFile& file = fileOf(handle);
    file.at = whence == SEEK_CUR ? file.at + offset
        : whence == SEEK_END     ? file.sink.size() + offset
                                 : offset;
    return file.at;
}

toff_t sizeOfSink(thandle_t handle) { return fileOf(handle).sink.size(); }

struct TiffWriter {
    explicit TiffWriter(FileSink& sink)
        : file { sink }
    {
        tiff = openTiff("w", &file, readNothing, writeTo, seekIn, sizeOfSink, messages);
        if (!tiff)
            failUnlessTheSinkDid();
    }
    ~TiffWriter()
    {
        if (tiff)
            TIFFCleanup(tiff); // without writing what is not yet written
    }
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;
    // After libtiff failed: its reason, unless the sink failed first, whose owner reports that.
    void failUnlessTheSinkDid() const
    {
        if (!file.sink.failed())
            throw PlatformError(ErrorKind::EncoderFailed, messages.first);
    }
    SinkFile file;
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

// Pixels of B, G, R samples `step` bytes apart as R, G, B.
inline void rgbRow(const std::uint8_t* from, std::uint8_t* out, int count, int step)
{
    for (int x = 0; x < count; ++x, from += step, out += 3) {
        out[0] = from[2];
        out[1] = from[1];
        out[2] = from[0];
    }
}

// The bitmap's B, G, R(, A) rows as R, G, B.
void rgbRows(const TBitmap& bitmap, int first, int count, std::uint8_t* out)
{
    const std::size_t rowBytes = std::size_t(bitmap.Width()) * 3;
    for (int y = first; y < first + count; ++y, out += rowBytes) {
        if (bitmap.PixelFormat() == pf24bit) // constant steps, for the compiler
            rgbRow(bitmap.ScanLine(y), out, bitmap.Width(), 3);
        else
            rgbRow(bitmap.ScanLine(y), out, bitmap.Width(), 4);
    }
}

} // namespace

void encodeTiff(const TBitmap& bitmap, FileSink& sink)
{
    checkEncodable(bitmap);
    const std::size_t rowBytes = std::size_t(bitmap.Width()) * 3;
    const int rowsPerStrip = int(std::clamp<std::size_t>(stripBytes / rowBytes, 1, 65535));
    TiffWriter writer(sink);
    if (!writer.tiff)
        return;
    setTags(writer.tiff, bitmap, std::uint32_t(rowsPerStrip));
    std::vector<std::uint8_t> strip(rowBytes * std::size_t(rowsPerStrip));
    for (int first = 0, index = 0; first < bitmap.Height(); first += rowsPerStrip, ++index) {
        const int rows = std::min(rowsPerStrip, bitmap.Height() - first);
        rgbRows(bitmap, first, rows, strip.data());
        if (TIFFWriteEncodedStrip(writer.tiff, std::uint32_t(index), strip.data(),
                tmsize_t(rowBytes * std::size_t(rows)))
            < 0)
            return writer.failUnlessTheSinkDid();
        reportProgress(std::uint64_t(first + rows), std::uint64_t(bitmap.Height()));
    }
    if (!TIFFWriteDirectory(writer.tiff))
        writer.failUnlessTheSinkDid();
}
