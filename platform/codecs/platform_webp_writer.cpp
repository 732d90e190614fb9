// SPDX-License-Identifier: GPL-3.0-or-later
// The WebP writer: lossy, at the quality asked for, the colours only. libwebp hands the file
// over in pieces as it codes, straight into the sink.
#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"
#include "platform_progress.h"

#include <webp/encode.h>

namespace {

int writeToSink(const std::uint8_t* data, std::size_t size, const WebPPicture* picture)
{
    static_cast<FileSink*>(picture->custom_ptr)->write(data, size);
    return 1; // a failed write stays in the sink for its owner to report
}

// libwebp codes the whole picture before it writes much, so the stop is asked here too.
int reportPercent(int percent, const WebPPicture*)
{
    reportProgress(std::uint64_t(percent), 100);
    return stopRequested() ? 0 : 1;
}

struct Picture {
    Picture()
    {
        if (!WebPPictureInit(&picture))
            throw PlatformError(ErrorKind::Unexpected, QStringLiteral("libwebp version"));
    }
    ~Picture() { WebPPictureFree(&picture); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    WebPPicture picture;
};

[[noreturn]] void failWith(WebPEncodingError error)
{
    if (error == VP8_ENC_ERROR_USER_ABORT)
        throw PlatformError(ErrorKind::Cancelled);
    if (error == VP8_ENC_ERROR_OUT_OF_MEMORY || error == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY)
        throw OutOfMemory();
    throw PlatformError(ErrorKind::EncoderFailed, QStringLiteral("libwebp %1").arg(int(error)));
}

} // namespace

void encodeWebp(const TBitmap& bitmap, int quality, FileSink& sink)
{
    checkEncodable(bitmap);
    if (bitmap.Width() > WEBP_MAX_DIMENSION || bitmap.Height() > WEBP_MAX_DIMENSION)
        throw PlatformError(ErrorKind::TooLargeForFormat, QStringLiteral("WebP"));
    WebPConfig config;
    if (!WebPConfigInit(&config))
        throw PlatformError(ErrorKind::Unexpected, QStringLiteral("libwebp version"));
    config.quality = float(quality);
    Picture out;
    out.picture.width = bitmap.Width();
    out.picture.height = bitmap.Height();
    const int stride = int(bitmap.BytesPerLine());
    // The fourth byte is ignored: no alpha is written.
    const int imported = bitmap.PixelFormat() == pf24bit
        ? WebPPictureImportBGR(&out.picture, bitmap.ScanLine(0), stride)
        : WebPPictureImportBGRX(&out.picture, bitmap.ScanLine(0), stride);
    if (!imported)
        throw OutOfMemory();
    out.picture.writer = writeToSink;
    out.picture.custom_ptr = &sink;
    out.picture.progress_hook = reportPercent;
    if (!WebPEncode(&config, &out.picture))
        failWith(out.picture.error_code);
    reportProgress(1, 1); // libwebp's last report may fall short of 100
}
