// SPDX-License-Identifier: GPL-3.0-or-later
// WebP through libwebp: lossy and lossless pictures, with or without alpha, and the first frame
// of an animation (libwebpdemux), decoded straight into the bitmap, with the orientation of its
// EXIF chunk. The library takes the whole
// file at once: the header is judged by the size rule first, then the file is read through the
// byte source into memory.
#include "platform_codecs_internal.h"
#include "platform_exif.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

namespace {

constexpr std::size_t riffHeaderBytes = 12;
// Enough for the features of nearly every file: the VP8X chunk, or the first image chunk's
// header. A file with a longer run of chunks before its image is read whole first.
constexpr std::size_t headerWindow = 4096;

void failWith(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OK:
        return;
    case VP8_STATUS_OUT_OF_MEMORY:
        throw OutOfMemory();
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        throw PlatformError(ErrorKind::Unsupported);
    default:
        throw PlatformError(ErrorKind::Damaged);
    }
}

// The whole RIFF file, its size from its header (bytes after it are not WebP's): a file cut
// short of it is damaged.
std::uint64_t riffFileBytes(ByteSource& file)
{
    std::uint8_t header[riffHeaderBytes];
    if (file.read(header, sizeof header) != sizeof header) {
        file.throwIfFailed();
        throw PlatformError(ErrorKind::Damaged);
    }
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WEBP", 4) != 0)
        throw PlatformError(ErrorKind::WrongFormat, QStringLiteral("WebP"));
    const std::uint64_t bytes = std::uint64_t(littleEndian32(ByteSpan(header), 4)) + 8;
    checkFileCanHold(file.size(), bytes);
    file.seek(0);
    return bytes;
}

// Appends bytes from the file until the buffer holds `until` of them.
void readInto(ByteSource& file, std::vector<std::uint8_t>& bytes, std::size_t until)
{
    const std::size_t had = bytes.size();
    try {
        bytes.resize(until);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory();
    }
    if (file.read(bytes.data() + had, until - had) != until - had) {
        file.throwIfFailed();
        throw PlatformError(ErrorKind::Damaged);
    }
}

// A lossy picture codes each 16 x 16 macroblock's prediction modes, which takes more than two
// bits even at the coder's most skewed odds, in a picture of one colour too; counted here as one
// bit. A lossless one may code a whole picture in a few bytes, and an animation's frames may be
// either.
std::uint64_t leastBytes(const WebPBitstreamFeatures& features)
{
    if (features.has_animation || features.format != 1)
        return 0;
    const std::uint64_t macroblocks
        = std::uint64_t((features.width + 15) / 16) * std::uint64_t((features.height + 15) / 16);
    return macroblocks / 8;
}

// The header's picture against the size rule and the file's size, before any pixel exists.
void checkDeclaredPicture(ByteSource& file, std::vector<std::uint8_t>& bytes, std::size_t total)
{
    readInto(file, bytes, std::min(total, headerWindow));
    WebPBitstreamFeatures features;
    VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA && bytes.size() < total) {
        readInto(file, bytes, total);
        status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    }
    failWith(status);
    checkPictureSize(features.width, features.height);
    checkFileCanHold(total, leastBytes(features));
}

struct Demuxer {
    explicit Demuxer(const std::vector<std::uint8_t>& bytes)
    {
        const WebPData data { bytes.data(), bytes.size() };
        WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
        demux = WebPDemuxPartial(&data, &state);
        if (!demux || state != WEBP_DEMUX_DONE) {
            WebPDemuxDelete(demux);
            throw PlatformError(ErrorKind::Damaged);
        }
    }
    ~Demuxer() { WebPDemuxDelete(demux); }
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;
    WebPDemuxer* demux = nullptr;
};

// The orientation its EXIF chunk records, if it has one.
PictureOrientation orientationOf(WebPDemuxer* demux)
{
    WebPChunkIterator chunk {};
    PictureOrientation orientation = PictureOrientation::AsStored;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk))
        orientation = exifOrientation(ByteSpan(chunk.chunk.bytes, chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
    return orientation;
}

struct FirstFrame {
    explicit FirstFrame(WebPDemuxer* demux)
    {
        if (!WebPDemuxGetFrame(demux, 1, &iterator))
            throw PlatformError(ErrorKind::Damaged);
    }
    ~FirstFrame() { WebPDemuxReleaseIterator(&iterator); }
    FirstFrame(const FirstFrame&) = delete;
    FirstFrame& operator=(const FirstFrame&) = delete;
    WebPIterator iterator {};
};

// Whether libwebp wrote alpha 255 everywhere on the canvas: a lossy frame without an alpha
// plane that covers it (its decoder then fills alpha in; a lossless one writes what the
// bitstream holds, whatever its header says).
bool coversOpaque(
    const WebPIterator& frame, const WebPBitstreamFeatures& decoded, const TBitmap& canvas)
{
    return decoded.format == 1 && !decoded.has_alpha && !frame.has_alpha && frame.x_offset == 0
        && frame.y_offset == 0 && frame.width == canvas.Width() && frame.height == canvas.Height();
}

// The frame at its place on the canvas, which is transparent elsewhere: the first frame of an
// animation is drawn over nothing, so blending it changes nothing. True when the canvas came out
// opaque.
bool decodeFrameInto(const WebPIterator& frame, TBitmap& canvas)
{
    if (frame.x_offset < 0 || frame.y_offset < 0 || frame.width < 1 || frame.height < 1
        || frame.x_offset + frame.width > canvas.Width()
        || frame.y_offset + frame.height > canvas.Height())
        throw PlatformError(ErrorKind::Damaged);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        throw PlatformError(ErrorKind::Unexpected, QStringLiteral("libwebp version"));
    failWith(WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &config.input));
    config.output.colorspace = MODE_BGRA; // straight alpha, the bitmap's byte order
    config.output.is_external_memory = 1;
    WebPRGBABuffer& rgba = config.output.u.RGBA;
    rgba.rgba = canvas.ScanLine(frame.y_offset) + std::ptrdiff_t(frame.x_offset) * 4;
    rgba.stride = int(canvas.BytesPerLine());
    rgba.size = std::size_t(canvas.BytesPerLine()) * std::size_t(frame.height - 1)
        + std::size_t(frame.width) * 4;
    const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    failWith(status);
    return coversOpaque(frame, config.input, canvas);
}

} // namespace

DecodedPicture decodeWebp(ByteSource& file)
{
    const std::uint64_t total = riffFileBytes(file);
    std::vector<std::uint8_t> bytes;
    checkDeclaredPicture(file, bytes, std::size_t(total));
    readInto(file, bytes, std::size_t(total));

    const Demuxer demuxer(bytes);
    DecodedPicture decoded;
    decoded.bitmap = newPicture(WebPDemuxGetI(demuxer.demux, WEBP_FF_CANVAS_WIDTH),
        WebPDemuxGetI(demuxer.demux, WEBP_FF_CANVAS_HEIGHT));
    const FirstFrame first(demuxer.demux);
    decoded.opaque = decodeFrameInto(first.iterator, *decoded.bitmap);
    decoded.orientation = orientationOf(demuxer.demux);
    return decoded;
}
