// SPDX-License-Identifier: GPL-3.0-or-later
// HEIC, HEIF and AVIF through libheif: the primary image, 8 bits a channel, with libheif's own
// crop, rotation and mirroring applied (so the picture needs no turn after). The file is read
// through the byte source by libheif's reader callbacks, as far as libheif asks.
#include "platform_codecs_internal.h"
#include "platform_heif_items.h"
#include "platform_ordered_work.h"
#include "platform_picture.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <libheif/heif.h>

namespace {

// A copy of a decoded image into the bitmap: at most this many bands, each of this many rows or
// more.
constexpr int maxCopyBands = 8;
constexpr int leastRowsPerBand = 256;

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

// How to decode where the system starts no thread now (a process or task limit): libheif's own
// work on the calling thread, and AV1 through libaom's decoder, which needs no thread of its own,
// where dav1d gives up without them. HEVC is refused then: libde265 waits for ever for the
// thread it could not start. decoder nullptr: libheif's choice.
struct CallingThreadOnly {
    bool wanted = false;
    const char* decoder = nullptr;
};

[[noreturn]] void noThreadToDecode() { throw readFailure(EAGAIN); }

bool isAv1(ByteSource& file)
{
    std::array<std::uint8_t, 16> first {};
    const std::size_t n = file.read(first.data(), first.size());
    file.seek(0);
    const heif_brand2 brand = heif_read_main_brand(first.data(), int(n));
    return brand == heif_fourcc('a', 'v', 'i', 'f') || brand == heif_fourcc('a', 'v', 'i', 's');
}

const char* threadlessAv1Decoder()
{
    std::array<const heif_decoder_descriptor*, 8> decoders {};
    const int count
        = heif_get_decoder_descriptors(heif_compression_AV1, decoders.data(), int(decoders.size()));
    for (int i = 0; i < count; ++i) {
        const char* id = heif_decoder_descriptor_get_id_name(decoders[std::size_t(i)]);
        if (id && std::strcmp(id, "aom") == 0)
            return id;
    }
    return nullptr;
}

CallingThreadOnly decodingPlan(ByteSource& file)
{
    if (threadsCanStart())
        return {};
    const char* decoder = isAv1(file) ? threadlessAv1Decoder() : nullptr;
    if (!decoder)
        noThreadToDecode();
    return { true, decoder };
}

std::unique_ptr<heif_context, ContextFree> readContext(ByteSource& file, bool callingThreadOnly)
{
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        throw OutOfMemory();
    // libheif refuses larger images itself, before it allocates for them.
    heif_context_set_maximum_image_size_limit(context.get(), maxPictureSide);
    if (callingThreadOnly)
        heif_context_set_max_decoding_threads(context.get(), 0);
    failOn(heif_context_read_from_reader(context.get(), &fileReader, &file, nullptr));
    file.throwIfFailed();
    return context;
}

std::unique_ptr<heif_image, ImageRelease> decodeImage(
    heif_image_handle* handle, bool alpha, const char* decoder)
{
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        throw OutOfMemory();
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    options->decoder_id = decoder;
    heif_image* image = nullptr;
    heif_error error {};
    try {
        error = heif_decode_image(handle, &image, heif_colorspace_RGB,
            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    } catch (const std::system_error&) {
        noThreadToDecode(); // libheif's own threads, refused since the plan was made
    }
    std::unique_ptr<heif_image, ImageRelease> owned(image);
    if (decoder && error.code == heif_error_Decoder_plugin_error)
        noThreadToDecode(); // a part (the alpha plane) went to a decoder that needs threads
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

// The pixels into the new bitmap, in bands of rows on a few threads: one thread alone reaches
// neither the memory's speed nor the speed at which the system hands over a fresh bitmap's pages
// (on a virtual machine whose host took freed memory back, a photo's pages can take hundreds of
// milliseconds). True when they are all opaque.
bool copyPixels(const heif_image& image, bool alpha, bool premultiplied, TBitmap& bitmap)
{
    int stride = 0;
    const std::uint8_t* plane
        = heif_image_get_plane_readonly(&image, heif_channel_interleaved, &stride);
    if (!plane)
        throw PlatformError(ErrorKind::Damaged);
    const int rows = bitmap.Height();
    const int bands = threadsFor(maxCopyBands, std::size_t(rows / leastRowsPerBand));
    orderedWork(
        std::size_t(bands), std::size_t(bands), bands,
        [&](std::size_t band, int) {
            const int first = rows * int(band) / bands, last = rows * int(band + 1) / bands;
            if (alpha)
                copyPixelsWithAlpha(plane, stride, premultiplied, bitmap, first, last);
            else
                copyOpaquePixels(plane, stride, bitmap, first, last);
        },
        [](std::size_t) { return true; });
    return !alpha;
}

} // namespace

DecodedPicture decodeHeif(ByteSource& file)
{
    initLibheif();
    checkHeifItemLocations(file);
    const CallingThreadOnly plan = decodingPlan(file);
    const auto context = readContext(file, plan.wanted);
    heif_image_handle* primary = nullptr;
    failOn(heif_context_get_primary_image_handle(context.get(), &primary));
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    checkPictureSize(width, height);
    // libheif bounds each side only, and a grid's own size, or a tile's, need not be the one the
    // picture declares: nothing it makes for this picture may be larger than the picture, coded
    // in whole blocks (HEVC's and AV1's are at most 128 pixels).
    constexpr int codedBlock = 128;
    const int codedSide = (std::max(width, height) + codedBlock - 1) / codedBlock * codedBlock;
    heif_context_set_maximum_image_size_limit(context.get(), std::min(codedSide, maxPictureSide));
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const auto image = decodeImage(handle.get(), alpha, plan.decoder);
    file.throwIfFailed();

    DecodedPicture decoded;
    decoded.bitmap = newPicture(heif_image_get_width(image.get(), heif_channel_interleaved),
        heif_image_get_height(image.get(), heif_channel_interleaved));
    decoded.opaque = copyPixels(*image, alpha,
        heif_image_handle_is_premultiplied_alpha(handle.get()) != 0, *decoded.bitmap);
    return decoded;
}
