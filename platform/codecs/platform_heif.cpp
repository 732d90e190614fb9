// HEIC, HEIF and AVIF through libheif: the primary image, 8 bits a channel, with libheif's own
// crop, rotation and mirroring applied (so the picture needs no turn after). The file is read
// through the byte source by libheif's reader callbacks, as far as libheif asks.
#include "platform_bands.h"
#include "platform_codecs_internal.h"
#include "platform_picture.h"

#include <algorithm>
#include <memory>

#include <libheif/heif.h>

namespace {

// Built-in decoders register on the first init; the count is never taken back, so they stay.
void initLibheif()
{
    static const bool initialised = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)initialised;
}

void failOn(const heif_error& error)
{
    switch (error.code) {
    case heif_error_Ok:
        return;
    case heif_error_Memory_allocation_error:
        if (error.subcode == heif_suberror_Security_limit_exceeded)
            throw PlatformError(ErrorKind::TooLarge);
        throw OutOfMemory();
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        throw PlatformError(ErrorKind::Unsupported, QString::fromUtf8(error.message));
    default:
        throw PlatformError(ErrorKind::Damaged, QString::fromUtf8(error.message));
    }
}

ByteSource& sourceOf(void* input) { return *static_cast<ByteSource*>(input); }

std::int64_t positionOf(void* input) { return std::int64_t(sourceOf(input).position()); }

int readFrom(void* data, std::size_t size, void* input)
{
    return sourceOf(input).read(data, size) == size ? 0 : 1;
}

int seekTo(std::int64_t position, void* input)
{
    return position >= 0 && sourceOf(input).seek(std::uint64_t(position)) ? 0 : 1;
}

heif_reader_grow_status waitForSize(std::int64_t size, void* input)
{
    return size >= 0 && std::uint64_t(size) <= sourceOf(input).size()
        ? heif_reader_grow_status_size_reached
        : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader fileReader {
    .reader_api_version = 1,
    .get_position = positionOf,
    .read = readFrom,
    .seek = seekTo,
    .wait_for_file_size = waitForSize,
};

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

std::unique_ptr<heif_context, ContextFree> readContext(ByteSource& file)
{
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        throw OutOfMemory();
    // libheif refuses larger images itself, before it allocates for them.
    heif_context_set_maximum_image_size_limit(context.get(), maxPictureSide);
    failOn(heif_context_read_from_reader(context.get(), &fileReader, &file, nullptr));
    file.throwIfFailed();
    return context;
}

std::unique_ptr<heif_image, ImageRelease> decodeImage(heif_image_handle* handle, bool alpha)
{
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        throw OutOfMemory();
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    heif_image* image = nullptr;
    const heif_error error = heif_decode_image(handle, &image, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    std::unique_ptr<heif_image, ImageRelease> owned(image);
    failOn(error);
    if (!owned)
        throw PlatformError(ErrorKind::Damaged);
    return owned;
}

// libheif's R, G, B rows into the bitmap's B, G, R, A, opaque.
void copyOpaquePixels(const std::uint8_t* plane, int stride, TBitmap& bitmap, int first, int last)
{
    for (int y = first; y < last; ++y)
        rgbToBitmapRow(plane + std::ptrdiff_t(y) * stride,
            reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(y)), std::size_t(bitmap.Width()), 3);
}

// libheif's R, G, B, A rows into the bitmap's B, G, R, A; colours a premultiplied alpha scaled
// are taken back to straight ones.
void copyPixelsWithAlpha(
    const std::uint8_t* plane, int stride, bool premultiplied, TBitmap& bitmap, int first, int last)
{
    for (int y = first; y < last; ++y) {
        const std::uint8_t* from = plane + std::ptrdiff_t(y) * stride;
        auto* to = reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x, from += 4) {
            const std::uint32_t a = from[3];
            std::uint32_t r = from[0], g = from[1], b = from[2];
            if (premultiplied && a != 255 && a != 0) {
                r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
            }
            to[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
}

// The pixels into the new bitmap, in bands (platform_bands.h); true when they are all opaque.
bool copyPixels(const heif_image& image, bool alpha, bool premultiplied, TBitmap& bitmap)
{
    int stride = 0;
    const std::uint8_t* plane
        = heif_image_get_plane_readonly(&image, heif_channel_interleaved, &stride);
    if (!plane)
        throw PlatformError(ErrorKind::Damaged);
    inBands(bitmap.Height(), [&](int first, int last) {
        if (alpha)
            copyPixelsWithAlpha(plane, stride, premultiplied, bitmap, first, last);
        else
            copyOpaquePixels(plane, stride, bitmap, first, last);
    });
    return !alpha;
}

} // namespace

DecodedPicture decodeHeif(ByteSource& file)
{
    initLibheif();
    const auto context = readContext(file);
    heif_image_handle* primary = nullptr;
    failOn(heif_context_get_primary_image_handle(context.get(), &primary));
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
    checkPictureSize(
        heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const auto image = decodeImage(handle.get(), alpha);
    file.throwIfFailed();

    DecodedPicture decoded;
    decoded.bitmap = newPicture(heif_image_get_width(image.get(), heif_channel_interleaved),
        heif_image_get_height(image.get(), heif_channel_interleaved));
    decoded.opaque = copyPixels(*image, alpha,
        heif_image_handle_is_premultiplied_alpha(handle.get()) != 0, *decoded.bitmap);
    return decoded;
}
