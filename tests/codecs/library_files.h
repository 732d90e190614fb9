// SPDX-License-Identifier: GPL-3.0-or-later
// Files of the newer formats as their own libraries write them (libwebp, libtiff, libheif with
// its built-in x265 and aom encoders), and the libraries' own decodes of them, composed over
// white as the editor shows them: the fixtures and the references of the codec tests, made in
// the test itself, so no tool outside the build is needed.
#pragma once

#include "codec_support.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

// Straight-alpha colours over white, rounded as the loader composes them.
inline std::uint32_t overWhite(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    // Adding 127 before the division rounds to nearest. Colour 200 at alpha 128 gives (25600 +
    // 32385 + 127) / 255 = 227; alpha 0 gives 255 for any colour, and alpha 255 gives the colour
    // back unchanged.
    const auto one = [a](std::uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return one(r) << 16 | one(g) << 8 | one(b);
}

// A picture from straight R, G, B, A bytes (step 3 or 4), composed over white.
inline std::unique_ptr<TBitmap> bitmapOverWhite(
    const std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride, int step)
{
    // patternBitmap calls the lambda for each pixel before it returns, so the caller may free
    // pixels right afterwards. With step 3 there is no alpha byte: p[3] would be the next pixel's
    // red, hence the fixed 255.
    return patternBitmap(width, height, [=](int x, int y) {
        const std::uint8_t* p = pixels + y * stride + x * step;
        return overWhite(p[0], p[1], p[2], step == 4 ? p[3] : 255);
    });
}

// Colours and alpha that vary from pixel to pixel, a few pixels fully transparent.
inline QImage alphaPattern(int width, int height)
{
    // ARGB32 keeps straight alpha, so even the fully transparent pixels hold a colour that a
    // decoder must not let through. qRgba keeps the low 8 bits of each argument, so the values
    // wrap: at x = 7, y = 0 red is 259, stored as 3.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                qRgba(x * 37 + y * 11, x * 5 + y * 71, (x ^ y) * 29, (x + y) % 5 ? 60 + x * 9 : 0));
    return image;
}

inline QImage opaque(const TBitmap& bitmap)
{
    return bitmap.view().convertToFormat(QImage::Format_ARGB32);
}

// --- WebP --------------------------------------------------------------------------------------

enum class WebpKind { Lossy, Lossless, LossyAlpha, LosslessAlpha };

// The two alpha kinds hand libwebp the four-byte pixels; the other two go through BGR888, so their
// files hold no alpha whatever the source has.
inline QByteArray webpFile(const QImage& source, WebpKind kind)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32); // B, G, R, A bytes
    // Stays null with size 0 if the encoder fails, which makes the byte array below empty and
    // trips the check at the end.
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    const bool alpha = kind == WebpKind::LossyAlpha || kind == WebpKind::LosslessAlpha;
    const auto* pixels = image.constBits();
    const int stride = int(image.bytesPerLine());
    if (kind == WebpKind::Lossless || kind == WebpKind::LosslessAlpha) {
        // The temporary BGR888 images live until the end of the whole assignment, so the pixels
        // are still there while libwebp reads them. The second conversion only supplies the row
        // length, which is the same for the same width and format.
        size = alpha
            ? WebPEncodeLosslessBGRA(pixels, image.width(), image.height(), stride, &out)
            : WebPEncodeLosslessBGR(image.convertToFormat(QImage::Format_BGR888).constBits(),
                image.width(), image.height(),
                int(image.convertToFormat(QImage::Format_BGR888).bytesPerLine()), &out);
    } else {
        const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
        size = alpha ? WebPEncodeBGRA(pixels, image.width(), image.height(), stride, 90, &out)
                     : WebPEncodeBGR(bgr.constBits(), image.width(), image.height(),
                         int(bgr.bytesPerLine()), 90, &out);
    }
    // QByteArray takes its own copy here, so libwebp's buffer can be freed on the next line.
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    EXPECT_FALSE(bytes.isEmpty()) << "libwebp wrote nothing";
    return bytes;
}

// An animation of the frames (each the canvas's size), lossless, 100 ms each.
inline QByteArray animatedWebp(const std::vector<QImage>& frames)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // The first frame sets the canvas size, so frames must not be empty, and every picture below
    // is declared with this size whatever its own image measures.
    const int width = frames[0].width(), height = frames[0].height();
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int time = 0;
    for (const QImage& frame : frames) {
        const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = width;
        picture.height = height;
        // Must be set before the import: it makes libwebp keep the pixels as ARGB instead of
        // converting them to YUV, which would lose colour before the lossless coder sees them.
        picture.use_argb = 1;
        WebPPictureImportBGRA(&picture, argb.constBits(), int(argb.bytesPerLine()));
        // The time is when the frame starts; its duration follows from the start of the next one.
        EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, time, &config));
        WebPPictureFree(&picture);
        time += 100;
    }
    // The null frame ends the animation and gives the last frame its duration. Three frames start
    // at 0, 100 and 200, and this call closes the last at 300.
    WebPAnimEncoderAdd(encoder, nullptr, time, nullptr);
    WebPData data;
    WebPDataInit(&data);
    EXPECT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
    // Copied while data still owns the assembled file; the clear below frees it.
    const QByteArray bytes(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

// The still WebP file with an EXIF chunk holding exif (libwebpmux makes it an extended file).
inline QByteArray webpWithExif(const QByteArray& file, const QByteArray& exif)
{
    // Both WebPData only point into the byte arrays; nothing is copied until the mux calls, whose
    // last argument 1 asks the mux to keep its own copy.
    const WebPData image { reinterpret_cast<const std::uint8_t*>(file.constData()),
        std::size_t(file.size()) };
    const WebPData chunk { reinterpret_cast<const std::uint8_t*>(exif.constData()),
        std::size_t(exif.size()) };
    WebPMux* mux = WebPMuxNew();
    WebPData assembled;
    // Starts empty, so that clearing it below is valid even when assembling fails.
    WebPDataInit(&assembled);
    EXPECT_EQ(WebPMuxSetImage(mux, &image, 1), WEBP_MUX_OK);
    EXPECT_EQ(WebPMuxSetChunk(mux, "EXIF", &chunk, 1), WEBP_MUX_OK);
    EXPECT_EQ(WebPMuxAssemble(mux, &assembled), WEBP_MUX_OK);
    const QByteArray bytes(
        reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

// libwebp's decode of a still picture.
inline std::unique_ptr<TBitmap> webpDecodedByLibrary(const QByteArray& file)
{
    int width = 0, height = 0;
    std::uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(file.constData()),
        std::size_t(file.size()), &width, &height);
    // Null means libwebp could not decode the file; callers get a null bitmap instead of a test
    // failure.
    if (!rgba)
        return nullptr;
    // WebPDecodeRGBA returns straight alpha in rows without padding, hence the stride of width *
    // 4.
    auto bitmap = bitmapOverWhite(rgba, width, height, std::ptrdiff_t(width) * 4, 4);
    WebPFree(rgba);
    return bitmap;
}

// --- TIFF --------------------------------------------------------------------------------------

// A TIFF in memory through libtiff's own file procedures on a temporary file.
struct TiffLayout {
    // Becomes part of the temporary file's name, so it must be usable there (no slash).
    const char* name;
    std::uint16_t photometric;
    // 1 to 8, or 16: tiffSample scales its 8-bit value for these only.
    std::uint16_t bits;
    std::uint16_t samples; // with alpha, if extraSample is not 0
    std::uint16_t extraSample; // EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA or 0
    std::uint16_t compression;
    std::uint16_t planar;
    bool tiled;
    // Written as a tag only; the pixels are stored in the image's own order whatever it says.
    std::uint16_t orientation;
};

// The sample of channel c (R, G, B, A as the layout has them) of a pixel of the image, as a
// value of `bits` bits.
inline std::uint32_t tiffSample(QRgb pixel, int channel, int bits, const TiffLayout& layout)
{
    // The value is first chosen at 8 bits, then premultiplied if the layout asks for it, and
    // scaled to the wanted depth last.
    std::uint32_t v8 = 0;
    const std::uint32_t a = std::uint32_t(qAlpha(pixel));
    // Grey and palette files take their single colour sample from green. For a palette that sample
    // is the index itself: green 200 is entry 200 at 8 bits and entry 12 at 4 bits.
    if (layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_PALETTE)
        v8 = channel == 0 ? std::uint32_t(qGreen(pixel)) : a;
    else if (layout.photometric == PHOTOMETRIC_SEPARATED) // C, M, Y, K from R, G, B
        v8 = channel < 3 ? 255
                - std::uint32_t(channel == 0 ? qRed(pixel)
                        : channel == 1       ? qGreen(pixel)
                                             : qBlue(pixel))
                         : 0;
    else
        v8 = std::uint32_t(channel == 0 ? qRed(pixel)
                : channel == 1          ? qGreen(pixel)
                : channel == 2          ? qBlue(pixel)
                                        : a);
    // Alpha is the last sample of the pixel and must not be multiplied by itself.
    const bool alphaChannel = layout.extraSample && channel == layout.samples - 1;
    // Associated alpha means stored colours are already premultiplied: 200 at alpha 128 is stored
    // as 100.
    if (layout.extraSample == EXTRASAMPLE_ASSOCALPHA && !alphaChannel)
        v8 = (v8 * a + 127) / 255;
    if (bits == 8)
        return v8;
    // Multiplying by 257 repeats the byte, so 0xAB becomes 0xABAB and 255 reaches the full 65535.
    if (bits == 16)
        return v8 * 257;
    // Keeps the top bits: 200 at 4 bits is 12, and at 1 bit everything from 128 up is 1.
    return v8 >> (8 - bits);
}

inline QByteArray tiffFile(const QImage& source, const TiffLayout& layout)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // The process id keeps test programs running at the same time from writing to each other's
    // file.
    const QString path = QDir::tempPath()
        + QStringLiteral("/vodra-test-%1-%2.tif")
              .arg(QCoreApplication::applicationPid())
              .arg(QString::fromUtf8(layout.name));
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_TRUE(tiff);
    if (!tiff)
        return {};
    const int width = image.width(), height = image.height();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    // Tells the reader whether the extra sample is alpha and whether colours are premultiplied by
    // it. The samples per pixel must be set before this, as libtiff checks the count against them.
    if (layout.extraSample) {
        const std::uint16_t extra[] = { layout.extraSample };
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (layout.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    std::vector<std::uint16_t> red, green, blue;
    if (layout.photometric == PHOTOMETRIC_PALETTE) { // grey ramp with a tint
        // libtiff reads 2^bits entries from each table, so the bit depth must be set by now.
        // Entries are 16-bit: at 4 bits, entry 12 has v = 204, giving red 204, green 51 and blue
        // 102, each times 257.
        const int n = 1 << layout.bits;
        for (int i = 0; i < n; ++i) {
            const std::uint32_t v = std::uint32_t(i * 255 / (n - 1));
            red.push_back(std::uint16_t(v * 257));
            green.push_back(std::uint16_t((255 - v) * 257));
            blue.push_back(std::uint16_t((v / 2) * 257));
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // Separate planes hold one channel each, so RGBA makes four planes of one sample; otherwise
    // there is one plane with all samples side by side. In both cases plane + c in packRow is the
    // channel number.
    const int channelsPerPlane = layout.planar == PLANARCONFIG_SEPARATE ? 1 : layout.samples;
    const int planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
    // Appends one row to out, so a tile is built by calling it once for each of its rows on the
    // same vector.
    const auto packRow = [&](int y, int plane, int x0, int count, std::vector<std::uint8_t>& out) {
        // samples of `count` pixels from x0, packed MSB first, rows padded to a byte
        std::uint64_t bitsOut = 0;
        // Rounds up to whole bytes: 5 pixels of one 4-bit sample are 20 bits, so 3 bytes. Bits are
        // counted from start, which puts every row on a byte boundary.
        const std::size_t bytes = (std::size_t(count) * channelsPerPlane * layout.bits + 7) / 8;
        const std::size_t start = out.size();
        out.resize(start + bytes, 0);
        for (int x = x0; x < x0 + count; ++x) {
            // Tiles reach past the right and bottom edges; the pixels there count as transparent
            // black.
            const QRgb pixel = x < width && y < height ? image.pixel(x, y) : 0;
            for (int c = 0; c < channelsPerPlane; ++c) {
                const std::uint32_t v = tiffSample(pixel, plane + c, layout.bits, layout);
                if (layout.bits == 16) {
                    out[start + bitsOut / 8] = std::uint8_t(v); // host order: little-endian
                    out[start + bitsOut / 8 + 1] = std::uint8_t(v >> 8);
                } else {
                    // Bits are only ever set, which relies on the zeros from resize. The 4-bit
                    // samples 12 and 5 become the byte 0xC5.
                    for (int b = layout.bits - 1; b >= 0; --b, ++bitsOut)
                        if (v >> b & 1)
                            out[start + bitsOut / 8] |= std::uint8_t(0x80 >> (bitsOut % 8));
                    // The loop above has already advanced bitsOut; the step of 16 below is for
                    // 16-bit samples alone.
                    continue;
                }
                bitsOut += 16;
            }
        }
    };
    if (layout.tiled) {
        // TIFF requires tile sides to be multiples of 16. Tiles are stored whole: an image 20 wide
        // takes two across, the second with 12 columns of padding.
        const std::uint32_t tile = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t ty = 0; ty < std::uint32_t(height); ty += tile)
                for (std::uint32_t tx = 0; tx < std::uint32_t(width); tx += tile) {
                    std::vector<std::uint8_t> data;
                    for (std::uint32_t y = ty; y < ty + tile; ++y)
                        packRow(int(y), plane, int(tx), int(tile), data);
                    TIFFWriteTile(tiff, data.data(), tx, ty, 0, std::uint16_t(plane));
                }
    } else {
        // Small strips make even a small picture span several: 10 rows give four, the last with a
        // single row.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(3));
        // Plane by plane and top to bottom, because a compressed strip can only be written in row
        // order.
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < height; ++y) {
                std::vector<std::uint8_t> row;
                packRow(y, plane, 0, width, row);
                TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), std::uint16_t(plane));
            }
    }
    // Closing writes out the last strip and the directory, so the file is complete only after this
    // and must not be read earlier.
    TIFFClose(tiff);
    const QByteArray bytes = readBytes(path);
    QFile::remove(path);
    return bytes;
}

// libtiff's RGBA decode of a file's first page, as stored (no orientation applied): its
// premultiplied colours plus white for what alpha leaves.
inline std::unique_ptr<TBitmap> tiffDecodedByLibrary(const QByteArray& file)
{
    const QString path = QDir::tempPath()
        + QStringLiteral("/vodra-test-%1-decode.tif").arg(QCoreApplication::applicationPid());
    writeBytes(path, file);
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    // Stays null unless the file both opens and decodes.
    std::unique_ptr<TBitmap> bitmap;
    if (tiff) {
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        std::vector<std::uint32_t> raster(std::size_t(width) * height);
        // Asks for the top row first, where libtiff's plain RGBA call puts the bottom row first.
        // The final 1 makes it stop at the first error.
        if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1)) {
            std::uint16_t orientation = ORIENTATION_TOPLEFT;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
            bitmap = patternBitmap(int(width), int(height), [&](int x, int y) {
                const std::uint32_t w = raster[std::size_t(y) * width + std::size_t(x)];
                // The colours are already multiplied by alpha, so white only has to be added: 100
                // at alpha 128 becomes 100 + 127 = 227, the same as overWhite gives for straight
                // 200. The min keeps a colour larger than its alpha from carrying into the next
                // channel.
                const std::uint32_t white = 255 - TIFFGetA(w);
                return std::min(255u, TIFFGetR(w) + white) << 16
                    | std::min(255u, TIFFGetG(w) + white) << 8
                    | std::min(255u, TIFFGetB(w) + white);
            });
        }
        TIFFClose(tiff);
    }
    QFile::remove(path);
    return bitmap;
}

// --- HEIF --------------------------------------------------------------------------------------

inline heif_error writeToBytes(heif_context*, const void* data, std::size_t size, void* bytes)
{
    // Appends, so the file comes out whole even if libheif delivers it in several pieces.
    static_cast<QByteArray*>(bytes)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error { heif_error_Ok, heif_suberror_Unspecified, "" };
}

// A HEIC (x265) or AVIF (aom) file of the image, lossless-ish quality 90; orientation 1 to 8
// becomes irot/imir boxes; exif, if given, is stored as the image's Exif block.
inline QByteArray heifFile(const QImage& source, heif_compression_format compression, bool alpha,
    heif_orientation orientation = heif_orientation_normal, const QByteArray& exif = {})
{
    // R, G, B, A in memory on any machine, so the first three bytes of a pixel are what the
    // interleaved RGB plane needs.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray bytes;
    if (heif_context_get_encoder_for_format(context, compression, &encoder).code != heif_error_Ok) {
        ADD_FAILURE() << "libheif has no encoder for the format";
        heif_context_free(context);
        return bytes;
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* picture = nullptr;
    heif_image_create(image.width(), image.height(), heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, image.width(), image.height(), 8);
    int stride = 0;
    // The plane's rows may be longer than width * step, so both loops must go by the stride
    // libheif reports.
    std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    const int step = alpha ? 4 : 3;
    // Source pixels are always 4 bytes apart, those of the plane step bytes; with step 3 the copy
    // leaves alpha behind.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            std::memcpy(
                plane + y * stride + x * step, image.constScanLine(y) + x * 4, std::size_t(step));
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The pixels are encoded unturned; a reader has to apply the orientation itself, as
    // heifDecodedByLibrary does through libheif.
    options->image_orientation = orientation;
    heif_image_handle* handle = nullptr;
    EXPECT_EQ(
        heif_context_encode_image(context, picture, encoder, options, &handle).code, heif_error_Ok);
    // The Exif block belongs to the encoded image, so it needs the handle from encoding and must
    // be added before the context is written.
    if (!exif.isEmpty() && handle)
        heif_context_add_exif_metadata(context, handle, exif.constData(), int(exif.size()));
    heif_writer writer { 1, writeToBytes };
    EXPECT_EQ(heif_context_write(context, &writer, &bytes).code, heif_error_Ok);
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(picture);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

// libheif's decode of the primary image, its transformations applied.
inline std::unique_ptr<TBitmap> heifDecodedByLibrary(const QByteArray& file)
{
    heif_context* context = heif_context_alloc();
    std::unique_ptr<TBitmap> bitmap;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    // The context reads straight from file's memory, so file must stay alive and unchanged until
    // the context is freed. The handle is asked for only once reading has succeeded.
    if (heif_context_read_from_memory_without_copy(
            context, file.constData(), std::size_t(file.size()), nullptr)
                .code
            == heif_error_Ok
        && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        // Alpha decides the layout asked for, and the step of 4 or 3 passed below must agree with
        // it.
        const bool alpha = heif_image_handle_has_alpha_channel(handle);
        if (heif_decode_image(handle, &image, heif_colorspace_RGB,
                alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
                .code
            == heif_error_Ok) {
            int stride = 0;
            const std::uint8_t* plane
                = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
            // The size is taken from the decoded image because the transformations may change it:
            // a quarter turn swaps width and height.
            bitmap = bitmapOverWhite(plane, heif_image_get_width(image, heif_channel_interleaved),
                heif_image_get_height(image, heif_channel_interleaved), stride, alpha ? 4 : 3);
        }
    }
    // Reached on success and failure alike; image and handle are still null if their step was
    // never reached. The bitmap has its own pixels by now.
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return bitmap;
}
