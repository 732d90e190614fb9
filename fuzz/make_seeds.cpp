// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the fuzzers' seeds: small valid files of the layouts each reader takes (from our own
// encoders, Qt's writers and a few built byte by byte), plus the committed fixtures, one folder
// per target. Usage: fuzz_make_seeds <seed folder> <fixtures folder>
#include "exif_blocks.h"
#include "picture_files.h"
#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <libheif/heif.h>
#include <webp/encode.h>

namespace {

// Root of the seed folders. main sets it from the first argument before any writer runs, and
// oursWritten also keeps its passing file directly under it.
QString seeds;

// Puts one seed at seeds/target/name, making the folder when needed and replacing a file of that
// name. A failed open or a short write ends the run with status 1, so no later step works from an
// incomplete set.
void writeSeed(const QString& target, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(seeds + '/' + target);
    QFile file(seeds + '/' + target + '/' + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// A file that cannot be opened reads as empty, so callers cannot tell it from a file of no bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Colours that vary in every channel from pixel to pixel.
QImage pattern(int width, int height, QImage::Format format)
{
    // Filled in 32 bits and converted last, because setPixel expects a table index instead of a
    // colour in indexed formats. qRgba keeps the low 8 bits of each channel: red at (7, 0) is 259,
    // stored as 3, and alpha at x = 13 is -5, stored as 251.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgba(x * 37 + y * 11, x * 5 + y * 71, (x ^ y) * 29, 255 - x * 20));
    return image.convertToFormat(format);
}

// Encodes in memory. options runs before write, since the writer takes its settings into account
// only then; an empty function leaves the defaults. A format Qt has no writer for ends the run.
QByteArray qtWritten(
    const QImage& image, const char* format, const std::function<void(QImageWriter&)>& options = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (options)
        options(writer);
    if (!writer.write(image)) {
        std::fprintf(stderr, "Qt cannot write %s: %s\n", format, qPrintable(writer.errorString()));
        std::exit(1);
    }
    return bytes;
}

using Encode = void (*)(const TBitmap&, FileSink&);

// Through one of our own encoders, as the editor saves.
QByteArray oursWritten(const QImage& image, Encode encode)
{
    // The encoders write to a FileSink, which writeFileAtomically supplies, so the bytes take a
    // detour through a file that is read back and removed. It lies outside the target folders and
    // has one fixed name, so two calls must not overlap.
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(image.width(), image.height());
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // Both sides hold 4 bytes per pixel. Going row by row relies on nothing about how either
    // bitmap spaces its rows.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap.ScanLine(y), rgb.constScanLine(y), std::size_t(image.width()) * 4);
    const QString path = seeds + "/written";
    writeFileAtomically(path, [&](FileSink& sink) { encode(bitmap, sink); });
    const QByteArray bytes = readFile(path);
    QFile::remove(path);
    return bytes;
}

// Encode is a plain function pointer with no place for a quality, so this wrapper and the next fix
// it at 92.
void encodeJpeg92(const TBitmap& bitmap, FileSink& sink) { encodeJpeg(bitmap, 92, sink); }

void encodeWebp92(const TBitmap& bitmap, FileSink& sink) { encodeWebp(bitmap, 92, sink); }

// Lossless with alpha, which our writer never makes.
QByteArray losslessWebp(const QImage& image)
{
    // ARGB32 words lie in memory as B, G, R, A on a little-endian machine, the order the BGRA
    // encoder reads.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessBGRA(
        argb.constBits(), argb.width(), argb.height(), int(argb.bytesPerLine()), &out);
    // The bytes are copied before WebPFree releases the buffer that libwebp allocated.
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

// libheif's write callback. It appends, so output arriving in several pieces stays in order; the
// last argument is the QByteArray handed to heif_context_write.
heif_error appendTo(heif_context*, const void* data, std::size_t size, void* bytes)
{
    static_cast<QByteArray*>(bytes)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error { heif_error_Ok, heif_suberror_Unspecified, "" };
}

// HEIC (x265) or AVIF (aom) by libheif, with alpha.
QByteArray heifWritten(const QImage& image, heif_compression_format compression)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray bytes;
    // A libheif build may lack an encoder for this format. bytes then stays empty, and the check
    // at the end stops the run.
    if (heif_context_get_encoder_for_format(context, compression, &encoder).code == heif_error_Ok) {
        heif_image* picture = nullptr;
        heif_image_create(rgba.width(), rgba.height(), heif_colorspace_RGB,
            heif_chroma_interleaved_RGBA, &picture);
        heif_image_add_plane(picture, heif_channel_interleaved, rgba.width(), rgba.height(), 8);
        int stride = 0;
        // libheif may pad its rows, so each one starts at y * stride, not at y * width * 4.
        std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        for (int y = 0; y < rgba.height(); ++y)
            std::memcpy(plane + y * stride, rgba.constScanLine(y), std::size_t(rgba.width()) * 4);
        heif_context_encode_image(context, picture, encoder, nullptr, nullptr);
        heif_writer writer { 1, appendTo };
        heif_context_write(context, &writer, &bytes);
        heif_image_release(picture);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "libheif cannot write a seed\n");
        std::exit(1);
    }
    return bytes;
}

// The run-length and bit-field layouts, which no writer at hand makes.
std::vector<std::pair<QString, BmpFile>> handMadeBmps()
{
    // Four entries, so the palette layouts below use only the indices 0 to 3.
    const std::vector<std::uint32_t> four { 0x000000, 0xFF0000, 0x00FF00, 0x0000FF };
    BmpFile rle8 { .width = 6, .height = 4, .bits = 8, .compression = 1, .palette = four };
    // Row by row: a run of three 1s, then three literal pixels 2, 3, 2 and a padding byte; a run
    // of two 3s, then a jump 2 right and 1 on, landing at x = 4 for two 1s; last a run of 8 in a
    // row only 6 wide, which the reader has to cut or refuse.
    rle8.pixels
        = bytesOf({ 3, 1, 0, 3, 2, 3, 2, 0, 0, 0, 2, 3, 0, 2, 2, 1, 2, 1, 0, 0, 8, 2, 0, 1 });
    BmpFile rle4 { .width = 5, .height = 3, .bits = 4, .compression = 2, .palette = four };
    // The run of 5 alternates the two halves of 0x12: 1, 2, 1, 2, 1. The literal five are 3, 1, 2,
    // 3, 1, their three bytes padded to four. The end mark comes before the third row, which gets
    // no pixels.
    rle4.pixels = bytesOf({ 5, 0x12, 0, 0, 0, 5, 0x31, 0x23, 0x10, 0, 0, 1 });
    BmpFile fields { .width = 3, .bits = 16, .compression = 3 };
    fields.masks = { 0xF800, 0x07E0, 0x001F };
    // Little-endian 5-6-5 words: 0xF800 is full red, 0x07E0 full green, 0x8410 a middle grey (16,
    // 32, 16). Two zero bytes pad the row to a multiple of four.
    fields.pixels = bytesOf({ 0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84, 0, 0 });
    BmpFile alpha { .headerSize = 124, .width = 2, .bits = 32, .compression = 3 };
    alpha.masks = { 0xFF0000, 0xFF00, 0xFF, 0xFF000000 };
    // B, G, R, A: a red pixel with alpha 0, then a blue one with alpha 128.
    alpha.pixels = bytesOf({ 0, 0, 255, 0, 255, 0, 0, 128 });
    BmpFile core { .headerSize = 12, .width = 3, .height = 2, .bits = 8, .palette = four };
    // Two rows of three indices, each padded to four bytes.
    core.pixels = bytesOf({ 1, 2, 3, 0, 3, 3, 0, 0 });
    return { { "rle8.bmp", rle8 }, { "rle4.bmp", rle4 }, { "bitfields.bmp", fields },
        { "alpha_v5.bmp", alpha }, { "os2_core.bmp", core } };
}

void pictureSeeds()
{
    const QImage rgb = pattern(7, 5, QImage::Format_RGB32);
    writeSeed("png", "ours.png", oursWritten(rgb, encodePng));
    writeSeed("png", "indexed.png", qtWritten(pattern(9, 4, QImage::Format_Indexed8), "png"));
    writeSeed("png", "grey.png", qtWritten(pattern(5, 5, QImage::Format_Grayscale8), "png"));
    writeSeed("png", "grey16.png", qtWritten(pattern(4, 3, QImage::Format_Grayscale16), "png"));
    // 17 pixels at one bit each need three bytes a row, with a single bit used in the last.
    writeSeed("png", "mono.png", qtWritten(pattern(17, 3, QImage::Format_Mono), "png"));
    writeSeed("png", "alpha.png", qtWritten(pattern(6, 3, QImage::Format_ARGB32), "png"));
    writeSeed("png", "rgb64.png", qtWritten(pattern(3, 2, QImage::Format_RGBA64), "png"));

    // Neither 17 nor 9 is a multiple of the 8-pixel JPEG block, so the right and bottom blocks are
    // only partly picture.
    writeSeed("jpeg", "ours.jpg", oursWritten(pattern(17, 9, QImage::Format_RGB32), encodeJpeg92));
    writeSeed("jpeg", "grey.jpg", qtWritten(pattern(8, 8, QImage::Format_Grayscale8), "jpeg"));
    writeSeed("jpeg", "progressive.jpg",
        qtWritten(pattern(16, 16, QImage::Format_RGB32), "jpeg",
            [](QImageWriter& w) { w.setProgressiveScanWrite(true); }));

    // Orientation 6 asks for a quarter turn, so a reader that applies it shows 5 x 9 pixels from
    // the stored 9 x 5.
    writeSeed("jpeg", "turned.jpg",
        jpegWithExif(oursWritten(pattern(9, 5, QImage::Format_RGB32), encodeJpeg92),
            exifWithOrientation(6)));

    // 77 pixels cannot exceed the 256 colours of a GIF table. The 24 x 24 pattern below has 576
    // different colours, and scaling it up only repeats them, so that one must be reduced.
    writeSeed(
        "gif", "ours_exact.gif", oursWritten(pattern(11, 7, QImage::Format_RGB32), encodeGif));
    writeSeed("gif", "ours_reduced.gif",
        oursWritten(pattern(24, 24, QImage::Format_RGB32).scaled(40, 30), encodeGif));

    // One of the 15 indices, 300, lies past the three-colour table and does not fit in a byte.
    writeSeed("gif", "codes_12_bits_wide.gif",
        literalGif(5, 3, { 0xFF0000, 0x00FF00, 0x0000FF },
            { 0, 1, 2, 1, 0, 2, 300, 0, 1, 2, 2, 1, 0, 0, 1 }, 11));

    writeSeed("bmp", "ours.bmp", oursWritten(rgb, encodeBmp));
    writeSeed("bmp", "indexed.bmp", qtWritten(pattern(5, 3, QImage::Format_Indexed8), "bmp"));
    writeSeed("bmp", "mono.bmp", qtWritten(pattern(9, 2, QImage::Format_Mono), "bmp"));
    for (const auto& [name, file] : handMadeBmps())
        writeSeed("bmp", name, file.bytes());

    writeSeed("webp", "ours.webp", oursWritten(pattern(17, 9, QImage::Format_RGB32), encodeWebp92));
    writeSeed("webp", "lossless_alpha.webp", losslessWebp(pattern(6, 5, QImage::Format_ARGB32)));
    writeSeed("tiff", "ours.tiff", oursWritten(pattern(11, 7, QImage::Format_RGB32), encodeTiff));
    writeSeed("heif", "alpha.heic",
        heifWritten(pattern(8, 8, QImage::Format_ARGB32), heif_compression_HEVC));
    writeSeed("heif", "alpha.avif",
        heifWritten(pattern(8, 8, QImage::Format_ARGB32), heif_compression_AV1));

    writeSeed("ico", "qt.ico", qtWritten(pattern(16, 16, QImage::Format_ARGB32), "ico"));
    // The largest image stands in the middle and is the only PNG, so taking the first or last
    // entry gives a different picture from taking the largest.
    writeSeed("ico", "sizes.ico",
        iconFile({ { 16, IconImage { .size = 16, .colour = 0xCC0000, .png = false }.bytes() },
            { 32, IconImage { .size = 32, .colour = 0x22AA44, .png = true }.bytes() },
            { 8, IconImage { .size = 8, .colour = 0x336699, .png = false }.bytes() } }));
    // One image for each of the depths 1, 4, 8 and 24 bits. At 9 pixels wide, the last has 27-byte
    // colour rows that need padding to 28.
    writeSeed("ico", "depths.ico",
        iconFile({ { 8,
                       IconImage { .size = 8,
                           .colour = 0xCC0000,
                           .png = false,
                           .bits = 1,
                           .maskedCorner = true }
                           .bytes() },
            { 8, IconImage { .size = 8, .colour = 0x22AA44, .png = false, .bits = 4 }.bytes() },
            { 8, IconImage { .size = 8, .colour = 0x336699, .png = false, .bits = 8 }.bytes() },
            { 9,
                IconImage {
                    .size = 9, .colour = 0x336699, .png = false, .bits = 24, .maskedCorner = true }
                    .bytes() } }));
}

// Every orientation in both byte orders, and blocks without the "Exif\0\0" prefix and without
// the tag.
void exifSeeds()
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        writeSeed(
            "exif", QStringLiteral("ii_%1").arg(orientation), exifWithOrientation(orientation));
        writeSeed("exif", QStringLiteral("mm_%1").arg(orientation),
            exifWithOrientation(orientation, true));
    }
    writeSeed("exif", "bare_tiff", exifWithOrientation(3).mid(6));
    // Two text entries (tags 271 and 272, type 2) and no 274, the orientation tag, so the reader
    // has to go through the whole directory without finding it.
    writeSeed("exif", "no_orientation", exifBlock({ { 271, 2, 6, 26 }, { 272, 2, 6, 32 } }));
}

// The committed fixtures, each in the folder of its format.
void fixtureSeeds(const QString& fixtures)
{
    // Suffix first, target folder second. Files with other suffixes are passed over; the
    // comparison is in lower case, so PHOTO.JPG goes to jpeg.
    const std::pair<const char*, const char*> folders[] = {
        { "png", "png" },
        { "jpg", "jpeg" },
        { "jpeg", "jpeg" },
        { "gif", "gif" },
        { "bmp", "bmp" },
        { "ico", "ico" },
        { "webp", "webp" },
        { "tif", "tiff" },
        { "tiff", "tiff" },
        { "heic", "heif" },
        { "avif", "heif" },
    };
    // Subfolders are searched, but a seed keeps only the file's own name: within one target, a
    // later file of the same name replaces an earlier one, including one from pictureSeeds.
    QDirIterator files(fixtures, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        for (const auto& [suffix, target] : folders)
            if (file.suffix().toLower() == QLatin1String(suffix))
                writeSeed(target, file.fileName(), readFile(file.filePath()));
    }
}

// The clipboard target's first byte picks the type offered: 0 PNG, 1 BMP, 2 JPEG, 3 GIF.
void clipboardSeeds()
{
    // The numbers are positions in offeredAs of the clipboard target and must follow any
    // reordering there.
    const std::pair<const char*, char> offers[] = {
        { "png", 0 },
        { "bmp", 1 },
        { "jpeg", 2 },
        { "gif", 3 },
    };
    for (const auto& [target, type] : offers) {
        // Reads back what the earlier steps left on disk, fixtures included, so it has to run
        // after them.
        const QDir folder(seeds + '/' + target);
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
            // The limit applies before the type byte is added: a file of 4096 bytes becomes a seed
            // of 4097. The format in the seed's name keeps equal file names from two folders
            // apart.
            if (file.size() <= 4096)
                writeSeed("clipboard", QString(target) + '_' + file.fileName(),
                    QByteArray(1, type) + readFile(file.filePath()));
        }
    }
}

} // namespace

// Exit status 2 means wrong arguments; a seed that cannot be made or written ends the run with 1
// from inside the helpers.
int main(int argc, char** argv)
{
    // Must exist before the first image is written, because Qt looks for its image format plugins
    // in the application's library paths.
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <seed folder> <fixtures folder>\n", argv[0]);
        return 2;
    }
    seeds = QString::fromLocal8Bit(argv[1]);
    // Needed before pictureSeeds: oursWritten puts its file straight into this folder, before
    // writeSeed has made any.
    QDir().mkpath(seeds);
    pictureSeeds();
    exifSeeds();
    fixtureSeeds(QString::fromLocal8Bit(argv[2]));
    clipboardSeeds();
    return 0;
}
