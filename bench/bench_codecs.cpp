// SPDX-License-Identifier: GPL-3.0-or-later
// Saving and opening pictures, each beside the bare codec library doing the same job in the same
// run, interleaved so both see the same load on the machine:
// - saves of a 4000 x 3000 photo-like and drawing-like picture: ours (TPngImage, TJPEGImage at
//   quality 92, TGIFImage: a temporary file, one fsync, the rename) against libpng with its
//   defaults, libjpeg at quality 92 and giflib's median cut (GifQuantizeBuffer), each writing
//   the file and syncing it once. x_bare is our time divided by the library's, size_ratio our
//   file's bytes divided by its; the GIF rows add each file's mean colour error (the mean
//   difference per channel from the picture, decoded back by giflib);
// - saves of the 4000 x 3000 photo as WebP at quality 92 and as TIFF (24-bit RGB, deflate with
//   the horizontal predictor, strips of about 64 KiB): ours (TWebPImage, TTIFFImage) against
//   libwebp and libtiff writing the same file to disk and syncing it once;
// - opening that photo as WebP (written by libwebp at quality 92), TIFF (by libtiff, as ours
//   writes), HEIC (x265) and AVIF (aom): ours (TPicture::LoadFromFile, composed over white and
//   turned upright) against the library decoding into 32-bit rows (libwebp, libtiff's RGBA
//   interface; libheif into its own 8-bit RGB image, copied by a plain loop), HEIC and AVIF
//   both through the decoder plugin the label names;
// - a GIF save of the drawing, whose colours all fit in the palette: ours against giflib writing
//   the same palette and the same colour indices, prepared before the clock starts;
// - opening the 4000 x 3000 photo and drawing as PNG, and a 16000 x 16000 PNG and JPEG: ours
//   (TPicture::LoadFromFile) against the library decoding into 32-bit rows; peak_MB is the peak
//   resident memory of a fresh process doing only that open, less what the same process holds
//   without it;
// - what progress costs: each save and an open of the 4000 x 3000 photo with a WorkProgress
//   installed (every buffer read and every row written reported, the stop checked) against the
//   same job without one; x_without is the first time divided by the second.
#include "bench_pictures.h"
#include "bench_timing.h"
#include "platform_picture.h"
#include "platform_progress.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

extern char** environ;

namespace {

using bench::PairedSeconds;
using bench::secondsOf;
using bench::Size;

const QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vodra-bench-XXXXXX"));
    return dir;
}

std::string pathOf(const char* name)
{
    return folder().filePath(QString::fromUtf8(name)).toStdString();
}

long fileBytes(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

void syncAndClose(FILE* f)
{
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
}

// --- the bare libraries ---------------------------------------------------------------------

// libpng's defaults: every filter tried per row, zlib level 6. No C++ object lives here, for
// the longjmp.
bool libpngSave(const TBitmap& bmp, const char* path, int level)
{
    FILE* f = std::fopen(path, "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    if (level >= 0)
        png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(bmp.Width()), png_uint_32(bmp.Height()), 8,
        PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < bmp.Height(); ++y)
        png_write_row(png, const_cast<png_bytep>(bmp.ScanLine(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    syncAndClose(f);
    return true;
}

bool libpngOpen(const char* path, TBitmap& out)
{
    FILE* f = std::fopen(path, "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    out.SetSize(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
    for (int y = 0; y < out.Height(); ++y)
        png_read_row(png, out.ScanLine(y), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

void libjpegSave(const TBitmap& bmp, const char* path)
{
    FILE* f = std::fopen(path, "wb");
    jpeg_compress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = JDIMENSION(bmp.Width());
    info.image_height = JDIMENSION(bmp.Height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bmp.ScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    syncAndClose(f);
}

void libjpegOpen(const char* path, TBitmap& out)
{
    FILE* f = std::fopen(path, "rb");
    jpeg_decompress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    out.SetSize(int(info.output_width), int(info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.ScanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
}

int writeToFile(GifFileType* gif, const GifByteType* data, int count)
{
    return int(std::fwrite(data, 1, std::size_t(count), static_cast<FILE*>(gif->UserData)));
}

// giflib's own reduction: the picture split into red, green and blue planes, GifQuantizeBuffer's
// median cut to 256 colours, then the file.
void giflibSave(const TBitmap& bmp, const char* path)
{
    const std::size_t n = std::size_t(bmp.Width()) * std::size_t(bmp.Height());
    std::vector<GifByteType> r(n), g(n), b(n), indices(n);
    for (int y = 0; y < bmp.Height(); ++y) {
        const std::uint8_t* p = bmp.ScanLine(y);
        const std::size_t at = std::size_t(y) * std::size_t(bmp.Width());
        for (int x = 0; x < bmp.Width(); ++x, p += 4) {
            b[at + x] = p[0];
            g[at + x] = p[1];
            r[at + x] = p[2];
        }
    }
    int colours = 256;
    std::vector<GifColorType> palette(256);
    GifQuantizeBuffer(unsigned(bmp.Width()), unsigned(bmp.Height()), &colours, r.data(), g.data(),
        b.data(), indices.data(), palette.data());
    FILE* f = std::fopen(path, "wb");
    int error = 0;
    GifFileType* gif = EGifOpen(f, writeToFile, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    EGifPutScreenDesc(gif, bmp.Width(), bmp.Height(), 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, bmp.Width(), bmp.Height(), false, nullptr);
    for (int y = 0; y < bmp.Height(); ++y)
        EGifPutLine(gif, indices.data() + std::size_t(y) * std::size_t(bmp.Width()), bmp.Width());
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    syncAndClose(f);
}

// A picture's distinct colours in the order they first appear, and every pixel's index among
// them: what a GIF of a picture with at most 256 colours holds.
struct IndexedPicture {
    std::vector<GifColorType> palette;
    std::vector<GifByteType> indices;
};

IndexedPicture indexed(const TBitmap& bmp)
{
    IndexedPicture out;
    std::unordered_map<std::uint32_t, GifByteType> index;
    out.indices.reserve(std::size_t(bmp.Width()) * std::size_t(bmp.Height()));
    for (int y = 0; y < bmp.Height(); ++y) {
        const std::uint8_t* p = bmp.ScanLine(y);
        for (int x = 0; x < bmp.Width(); ++x, p += 4) {
            const std::uint32_t rgb = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            const auto [at, added] = index.try_emplace(rgb, GifByteType(out.palette.size()));
            if (added)
                out.palette.push_back(GifColorType { p[2], p[1], p[0] });
            out.indices.push_back(at->second);
        }
    }
    return out;
}

// giflib writing a palette and indices given to it, as the picture's size of colour table.
void giflibSaveIndexed(const IndexedPicture& picture, int width, int height, const char* path)
{
    const int bits = std::max(1, GifBitSize(int(picture.palette.size())));
    std::vector<GifColorType> table(std::size_t(1) << bits, GifColorType { 0, 0, 0 });
    std::copy(picture.palette.begin(), picture.palette.end(), table.begin());
    FILE* f = std::fopen(path, "wb");
    int error = 0;
    GifFileType* gif = EGifOpen(f, writeToFile, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(int(table.size()), table.data());
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    for (int y = 0; y < height; ++y)
        EGifPutLine(
            gif, const_cast<GifByteType*>(picture.indices.data()) + std::size_t(y) * width, width);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    syncAndClose(f);
}

// Mean difference per channel between the picture and a GIF file's first image.
double gifColourError(const TBitmap& bmp, const std::string& path)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1)
        return -1;
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map
        = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    double total = 0;
    for (int y = 0; y < bmp.Height(); ++y) {
        const std::uint8_t* p = bmp.ScanLine(y);
        for (int x = 0; x < bmp.Width(); ++x, p += 4) {
            const GifColorType& c = map->Colors[image.RasterBits[std::size_t(y) * bmp.Width() + x]];
            total += std::abs(p[2] - c.Red) + std::abs(p[1] - c.Green) + std::abs(p[0] - c.Blue);
        }
    }
    DGifCloseFile(gif, &error);
    return total / (3.0 * bmp.Width() * bmp.Height());
}

int writeWebpToFile(const std::uint8_t* data, std::size_t size, const WebPPicture* picture)
{
    return std::fwrite(data, 1, size, static_cast<FILE*>(picture->custom_ptr)) == size;
}

void libwebpSave(const TBitmap& bmp, const char* path)
{
    FILE* f = std::fopen(path, "wb");
    WebPConfig config;
    WebPConfigInit(&config);
    config.quality = 92;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = bmp.Width();
    picture.height = bmp.Height();
    WebPPictureImportBGRX(&picture, bmp.ScanLine(0), int(bmp.BytesPerLine()));
    picture.writer = writeWebpToFile;
    picture.custom_ptr = f;
    WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    syncAndClose(f);
}

std::vector<std::uint8_t> fileContents(const char* path)
{
    std::vector<std::uint8_t> bytes(std::size_t(std::max(0L, fileBytes(path))));
    FILE* f = std::fopen(path, "rb");
    if (f) {
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return bytes;
}

void libwebpOpen(const char* path, TBitmap& out)
{
    const std::vector<std::uint8_t> bytes = fileContents(path);
    int width = 0, height = 0;
    WebPGetInfo(bytes.data(), bytes.size(), &width, &height);
    out.SetSize(width, height);
    WebPDecodeBGRAInto(
        bytes.data(), bytes.size(), out.ScanLine(0), out.ByteSize(), int(out.BytesPerLine()));
}

// The layout ours writes: RGB rows converted a strip at a time.
void libtiffSave(const TBitmap& bmp, const char* path)
{
    TIFF* tiff = TIFFOpen(path, "w");
    const std::size_t rowBytes = std::size_t(bmp.Width()) * 3;
    const int rowsPerStrip = int(std::max<std::size_t>(1, 65536 / rowBytes));
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(bmp.Width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(bmp.Height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rowsPerStrip));
    std::vector<std::uint8_t> strip(rowBytes * std::size_t(rowsPerStrip));
    for (int first = 0, index = 0; first < bmp.Height(); first += rowsPerStrip, ++index) {
        const int rows = std::min(rowsPerStrip, bmp.Height() - first);
        std::uint8_t* to = strip.data();
        for (int y = first; y < first + rows; ++y) {
            const std::uint8_t* from = bmp.ScanLine(y);
            for (int x = 0; x < bmp.Width(); ++x, from += 4, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
        TIFFWriteEncodedStrip(
            tiff, std::uint32_t(index), strip.data(), tmsize_t(to - strip.data()));
    }
    TIFFClose(tiff);
    FILE* f = std::fopen(path, "rb+");
    syncAndClose(f);
}

void libtiffOpen(const char* path, TBitmap& out)
{
    TIFF* tiff = TIFFOpen(path, "r");
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    out.SetSize(int(width), int(height));
    TIFFReadRGBAImageOriented(tiff, width, height,
        reinterpret_cast<std::uint32_t*>(out.ScanLine(0)), ORIENTATION_TOPLEFT, 1);
    TIFFClose(tiff);
}

heif_error appendHeif(heif_context*, const void* data, std::size_t size, void* file)
{
    std::fwrite(data, 1, size, static_cast<FILE*>(file));
    return heif_error { heif_error_Ok, heif_suberror_Unspecified, "" };
}

void libheifSave(const TBitmap& bmp, const char* path, heif_compression_format format)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, format, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    if (format == heif_compression_AV1)
        heif_encoder_set_parameter(encoder, "speed", "8"); // the set-up, not what is measured
    heif_image* image = nullptr;
    heif_image_create(
        bmp.Width(), bmp.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, bmp.Width(), bmp.Height(), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < bmp.Height(); ++y) {
        const std::uint8_t* from = bmp.ScanLine(y);
        std::uint8_t* to = plane + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < bmp.Width(); ++x, from += 4, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    FILE* f = std::fopen(path, "wb");
    heif_writer writer { 1, appendHeif };
    heif_context_write(context, &writer, f);
    std::fclose(f);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

// The plugin that both sides' heif_decode_image runs, libheif's choice without a decoder_id
// (the highest priority: dav1d before aom), each with its default threads (dav1d one per core;
// libheif's libde265 plugin one worker).
std::string heifDecoder(heif_compression_format format)
{
    const heif_decoder_descriptor* first = nullptr;
    if (heif_get_decoder_descriptors(format, &first, 1) < 1)
        return "no decoder";
    return std::string("decoder ") + heif_decoder_descriptor_get_id_name(first);
}

// libheif's decode of the primary image into its own interleaved RGB image.
// Into 32-bit rows as the other rows' libraries decode: libheif's own 8-bit RGB image, copied by
// a plain loop, since libheif 1.15 cannot decode into a caller's buffer.
void libheifOpen(const char* path, TBitmap& out)
{
    heif_context* context = heif_context_alloc();
    heif_context_read_from_file(context, path, nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    heif_image* image = nullptr;
    heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    int stride = 0;
    const std::uint8_t* plane
        = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    out.SetSize(heif_image_get_width(image, heif_channel_interleaved),
        heif_image_get_height(image, heif_channel_interleaved));
    for (int y = 0; y < out.Height(); ++y) {
        const std::uint8_t* from = plane + std::ptrdiff_t(y) * stride;
        auto* to = reinterpret_cast<std::uint32_t*>(out.ScanLine(y));
        for (int x = 0; x < out.Width(); ++x, from += 3)
            to[x] = 0xFF000000u | std::uint32_t(from[0]) << 16 | std::uint32_t(from[1]) << 8
                | from[2];
    }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
}

// --- ours -----------------------------------------------------------------------------------

template <class Encoder> void oursSave(const TBitmap& bmp, const std::string& path)
{
    Encoder encoder;
    if constexpr (std::is_same_v<Encoder, TJPEGImage> || std::is_same_v<Encoder, TWebPImage>)
        encoder.CompressionQuality = 92;
    encoder.Assign(bmp);
    encoder.SaveToFile(QString::fromStdString(path));
}

// --- saves ----------------------------------------------------------------------------------

const TBitmap& picture(bool photo)
{
    static const auto photoPicture = bench::photoLike({ 4000, 3000 });
    static const auto drawingPicture = bench::drawingLike({ 4000, 3000 });
    return photo ? *photoPicture : *drawingPicture;
}

void countPair(benchmark::State& state, const PairedSeconds& seconds)
{
    const double n = double(state.iterations());
    state.counters["ours_s"] = seconds.ours / n;
    state.counters["bare_s"] = seconds.bare / n;
    state.counters["x_bare"] = seconds.ours / seconds.bare;
}

void versus(benchmark::State& state, const std::function<void()>& ours,
    const std::function<void()>& bare, const std::string& oursPath, const std::string& barePath)
{
    PairedSeconds seconds;
    for (auto _ : state)
        seconds.time(ours, bare);
    countPair(state, seconds);
    state.counters["size_ratio"] = double(fileBytes(oursPath)) / double(fileBytes(barePath));
}

void BM_SavePng(benchmark::State& state, bool photo)
{
    const TBitmap& bmp = picture(photo);
    const std::string ours = pathOf("ours.png"), bare = pathOf("libpng.png");
    versus(
        state, [&] { oursSave<TPngImage>(bmp, ours); }, [&] { libpngSave(bmp, bare.c_str(), -1); },
        ours, bare);
}

void BM_SaveJpeg(benchmark::State& state, bool photo)
{
    const TBitmap& bmp = picture(photo);
    const std::string ours = pathOf("ours.jpg"), bare = pathOf("libjpeg.jpg");
    versus(
        state, [&] { oursSave<TJPEGImage>(bmp, ours); }, [&] { libjpegSave(bmp, bare.c_str()); },
        ours, bare);
}

void BM_SaveGif(benchmark::State& state, bool photo)
{
    const TBitmap& bmp = picture(photo);
    const std::string ours = pathOf("ours.gif"), bare = pathOf("giflib.gif");
    versus(
        state, [&] { oursSave<TGIFImage>(bmp, ours); }, [&] { giflibSave(bmp, bare.c_str()); },
        ours, bare);
    state.counters["ours_error"] = gifColourError(bmp, ours);
    state.counters["bare_error"] = gifColourError(bmp, bare);
}

void BM_SaveWebp(benchmark::State& state)
{
    const TBitmap& bmp = picture(true);
    const std::string ours = pathOf("ours.webp"), bare = pathOf("libwebp.webp");
    versus(
        state, [&] { oursSave<TWebPImage>(bmp, ours); }, [&] { libwebpSave(bmp, bare.c_str()); },
        ours, bare);
}

void BM_SaveTiff(benchmark::State& state)
{
    const TBitmap& bmp = picture(true);
    const std::string ours = pathOf("ours.tif"), bare = pathOf("libtiff.tif");
    versus(
        state, [&] { oursSave<TTIFFImage>(bmp, ours); }, [&] { libtiffSave(bmp, bare.c_str()); },
        ours, bare);
}

// --- opening the 4000 x 3000 photo in the newer formats -------------------------------------

enum class Photo { Webp, Tiff, Heic, Avif };

// Written once per run by the bare libraries.
const std::string& photoFile(Photo kind)
{
    static const std::string paths[]
        = { pathOf("photo.webp"), pathOf("photo.tif"), pathOf("photo.heic"), pathOf("photo.avif") };
    static const bool written = [] {
        const TBitmap& bmp = picture(true);
        libwebpSave(bmp, paths[0].c_str());
        libtiffSave(bmp, paths[1].c_str());
        libheifSave(bmp, paths[2].c_str(), heif_compression_HEVC);
        libheifSave(bmp, paths[3].c_str(), heif_compression_AV1);
        return true;
    }();
    benchmark::DoNotOptimize(written);
    return paths[int(kind)];
}

void bareOpen(Photo kind, const std::string& path)
{
    TBitmap bmp;
    switch (kind) {
    case Photo::Webp:
        libwebpOpen(path.c_str(), bmp);
        break;
    case Photo::Tiff:
        libtiffOpen(path.c_str(), bmp);
        break;
    case Photo::Heic:
    case Photo::Avif:
        libheifOpen(path.c_str(), bmp);
        break;
    }
    benchmark::DoNotOptimize(bmp.ScanLine(0));
}

void BM_OpenPhoto(benchmark::State& state, Photo kind)
{
    const std::string& path = photoFile(kind);
    PairedSeconds seconds;
    for (auto _ : state)
        seconds.time(
            [&] {
                TPicture ours;
                ours.LoadFromFile(QString::fromStdString(path));
                benchmark::DoNotOptimize(ours.Graphic().ScanLine(0));
            },
            [&] { bareOpen(kind, path); });
    countPair(state, seconds);
    state.counters["file_MB"] = double(fileBytes(path)) / (1 << 20);
    if (kind == Photo::Heic || kind == Photo::Avif)
        state.SetLabel(
            heifDecoder(kind == Photo::Heic ? heif_compression_HEVC : heif_compression_AV1));
}

void BM_SaveGifExact(benchmark::State& state)
{
    const TBitmap& bmp = picture(false);
    static const IndexedPicture colours = indexed(bmp);
    if (colours.palette.size() > 256) {
        state.SkipWithError("the drawing has more than 256 colours");
        return;
    }
    const std::string ours = pathOf("ours_exact.gif"), bare = pathOf("giflib_exact.gif");
    versus(
        state, [&] { oursSave<TGIFImage>(bmp, ours); },
        [&] { giflibSaveIndexed(colours, bmp.Width(), bmp.Height(), bare.c_str()); }, ours, bare);
    state.counters["colours"] = double(colours.palette.size());
    state.counters["ours_error"] = gifColourError(bmp, ours);
}

// --- opening -------------------------------------------------------------------------------

// The 4000 x 3000 pictures as PNG files written once per run by libpng with its defaults, so
// that every build opens the same bytes.
const std::string& pngFile(bool photo)
{
    static const std::string photoPath = pathOf("photo.png"), drawingPath = pathOf("drawing.png");
    const std::string& path = photo ? photoPath : drawingPath;
    if (fileBytes(path) == 0)
        libpngSave(picture(photo), path.c_str(), -1);
    return path;
}

// The large files, written once per run from one picture by the bare libraries (PNG at zlib
// level 1, to keep the set-up short; JPEG at quality 92), so that every build opens the same bytes.
const std::string& largeFile(bool png)
{
    static const std::string pngPath = pathOf("large.png"), jpegPath = pathOf("large.jpg");
    static const bool written = [] {
        const auto bmp = bench::photoLike({ 16000, 16000 });
        return libpngSave(*bmp, pngPath.c_str(), 1) && (libjpegSave(*bmp, jpegPath.c_str()), true);
    }();
    benchmark::DoNotOptimize(written);
    return png ? pngPath : jpegPath;
}

// The peak resident kilobytes of this process so far (VmHWM), 0 when the system does not say.
long peakKilobytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld", &kilobytes) == 1)
            break;
    std::fclose(status);
    return kilobytes;
}

// What a child process asked to open one file does; it then prints its peak resident
// kilobytes and exits.
int openInChild(const std::string& who, const std::string& path)
{
    if (who == "ours") {
        TPicture picture;
        picture.LoadFromFile(QString::fromStdString(path));
        benchmark::DoNotOptimize(picture.Graphic().ScanLine(0));
    } else if (who == "libpng" || who == "libjpeg") {
        TBitmap bmp;
        if (who == "libpng")
            libpngOpen(path.c_str(), bmp);
        else
            libjpegOpen(path.c_str(), bmp);
        benchmark::DoNotOptimize(bmp.ScanLine(0));
    }
    return 0;
}

// Peak resident megabytes of this program started afresh to open path with `who` ("none": start
// and stop), as the child itself reports it: the rusage of a child started by posix_spawn also
// counts the parent's memory it shared until its exec.
double childPeakMegabytes(const std::string& who, const std::string& path)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    int out[2];
    if (n <= 0 || pipe(out) != 0)
        return -1;
    self[n] = 0;
    std::string option = "--open-in-child=" + who + ":" + path;
    char* argv[] = { self, option.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, self, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char text[64] = {};
    const ssize_t got = started ? read(out[0], text, sizeof text - 1) : -1;
    close(out[0]);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status))
        return -1;
    return got > 0 ? std::atof(text) / 1024 : -1;
}

// Ours and the bare library opening one file, interleaved, then the peak memory of each in a
// process of its own beside the file's size and the picture's 32-bit pixels.
void openVersus(benchmark::State& state, const std::string& path, const char* bare, Size size)
{
    PairedSeconds seconds;
    for (auto _ : state)
        seconds.time([&] { openInChild("ours", path); }, [&] { openInChild(bare, path); });
    countPair(state, seconds);
    const double base = childPeakMegabytes("none", path);
    state.counters["peak_MB"] = childPeakMegabytes("ours", path) - base;
    state.counters["bare_peak_MB"] = childPeakMegabytes(bare, path) - base;
    state.counters["file_MB"] = double(fileBytes(path)) / (1 << 20);
    state.counters["picture_MB"] = double(size.bytes()) / (1 << 20);
}

void BM_OpenPng(benchmark::State& state, bool photo)
{
    openVersus(state, pngFile(photo), "libpng", { 4000, 3000 });
}

void BM_Open16000(benchmark::State& state, bool png)
{
    openVersus(state, largeFile(png), png ? "libpng" : "libjpeg", { 16000, 16000 });
}

// --- what progress costs --------------------------------------------------------------------

struct ProgressJob {
    const char* file;
    std::function<void(const TBitmap&, const std::string&)> run; // writes or reads the file
    bool opens;
};

void BM_ProgressCost(benchmark::State& state, const ProgressJob& job)
{
    const TBitmap& bmp = picture(true);
    const std::string path = pathOf(job.file);
    if (job.opens)
        oursSave<TPngImage>(bmp, path);
    WorkProgress progress;
    double withTotal = 0, withoutTotal = 0;
    const auto with = [&] {
        withTotal += secondsOf([&] {
            const ProgressScope scope(progress);
            job.run(bmp, path);
        });
    };
    const auto without = [&] { withoutTotal += secondsOf([&] { job.run(bmp, path); }); };
    // Each goes first in every other round: the first of a pair meets the colder memory.
    bool withFirst = true;
    for (auto _ : state) {
        if (withFirst) {
            with();
            without();
        } else {
            without();
            with();
        }
        withFirst = !withFirst;
    }
    const double n = double(state.iterations());
    state.counters["with_s"] = withTotal / n;
    state.counters["without_s"] = withoutTotal / n;
    state.counters["x_without"] = withTotal / withoutTotal;
}

void openPicture(const TBitmap&, const std::string& path)
{
    TPicture picture;
    picture.LoadFromFile(QString::fromStdString(path));
    benchmark::DoNotOptimize(picture.Graphic().ScanLine(0));
}

const ProgressJob progressJobs[] = {
    { "progress.png", oursSave<TPngImage>, false },
    { "progress.jpg", oursSave<TJPEGImage>, false },
    { "progress.gif", oursSave<TGIFImage>, false },
    { "progress.bmp",
        [](const TBitmap& b, const std::string& p) { SaveToFileBmp(b, QString::fromStdString(p)); },
        false },
    { "progress_open.png", openPicture, true },
};

void registerAll()
{
    const auto add = [](const char* name, auto body, auto which, int iterations) {
        benchmark::RegisterBenchmark(name, body, which)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations);
    };
    add("SavePng/photo_4000x3000", BM_SavePng, true, 2);
    add("SavePng/drawing_4000x3000", BM_SavePng, false, 3);
    add("SaveJpeg_q92/photo_4000x3000", BM_SaveJpeg, true, 5);
    add("SaveGif/photo_4000x3000", BM_SaveGif, true, 3);
    benchmark::RegisterBenchmark("SaveWebp_q92/photo_4000x3000", BM_SaveWebp)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("SaveTiff/photo_4000x3000", BM_SaveTiff)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    add("Open/webp_4000x3000", BM_OpenPhoto, Photo::Webp, 5);
    add("Open/tiff_4000x3000", BM_OpenPhoto, Photo::Tiff, 5);
    add("Open/heic_4000x3000", BM_OpenPhoto, Photo::Heic, 3);
    add("Open/avif_4000x3000", BM_OpenPhoto, Photo::Avif, 3);
    benchmark::RegisterBenchmark("SaveGif_exact/drawing_4000x3000", BM_SaveGifExact)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    add("Open/png_photo_4000x3000", BM_OpenPng, true, 5);
    add("Open/png_drawing_4000x3000", BM_OpenPng, false, 5);
    add("Open/png_16000x16000", BM_Open16000, true, 1);
    add("Open/jpeg_16000x16000", BM_Open16000, false, 1);
    const char* progressNames[] = { "Progress/save_png_photo_4000x3000",
        "Progress/save_jpeg_photo_4000x3000", "Progress/save_gif_photo_4000x3000",
        "Progress/save_bmp_photo_4000x3000", "Progress/open_png_photo_4000x3000" };
    for (std::size_t i = 0; i < std::size(progressJobs); ++i)
        benchmark::RegisterBenchmark(progressNames[i], BM_ProgressCost, progressJobs[i])
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(20);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string childOption = "--open-in-child=";
    if (argc == 2 && std::strncmp(argv[1], childOption.c_str(), childOption.size()) == 0) {
        const std::string request = argv[1] + childOption.size();
        const std::size_t colon = request.find(':');
        const int result = openInChild(request.substr(0, colon), request.substr(colon + 1));
        std::printf("%ld\n", peakKilobytes());
        return result;
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
