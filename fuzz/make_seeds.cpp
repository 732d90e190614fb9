// Writes the fuzzers' seeds: small valid files of the layouts each reader takes (from our own
// encoders, Qt's writers and a few built byte by byte), plus the committed fixtures, one folder
// per target. Usage: fuzz_make_seeds <seed folder> <fixtures folder>
#include "platform_picture.h"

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

namespace {

QString seeds;

void writeSeed(const QString& target, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(seeds + '/' + target);
    QFile file(seeds + '/' + target + '/' + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Colours that vary in every channel from pixel to pixel.
QImage pattern(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgba(x * 37 + y * 11, x * 5 + y * 71, (x ^ y) * 29, 255 - x * 20));
    return image.convertToFormat(format);
}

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

// Through our own encoder for the extension, as the editor saves.
QByteArray oursWritten(const QImage& image, const char* extension)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(image.width(), image.height());
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap.ScanLine(y), rgb.constScanLine(y), std::size_t(image.width()) * 4);
    const QString path = seeds + "/written" + extension;
    switch (encoderForPath(path)) {
    case TPictureEncoder::Png: {
        TPngImage png;
        png.Assign(bitmap);
        png.SaveToFile(path);
        break;
    }
    case TPictureEncoder::Jpeg: {
        TJPEGImage jpeg;
        jpeg.CompressionQuality = 92;
        jpeg.Assign(bitmap);
        jpeg.SaveToFile(path);
        break;
    }
    case TPictureEncoder::Gif: {
        TGIFImage gif;
        gif.Assign(bitmap);
        gif.SaveToFile(path);
        break;
    }
    case TPictureEncoder::Bmp:
        SaveToFileBmp(bitmap, path);
        break;
    }
    const QByteArray bytes = readFile(path);
    QFile::remove(path);
    return bytes;
}

void put(QByteArray& b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char(v >> (8 * i)));
}

// A BMP with a 40-byte header (or 124 with masks), for the layouts no writer at hand makes.
QByteArray bmp(int width, int height, int bits, int compression,
    const std::vector<std::uint32_t>& palette, const std::vector<std::uint32_t>& masks,
    const QByteArray& pixels)
{
    QByteArray header;
    const int size = masks.size() == 4 ? 124 : 40;
    put(header, std::uint32_t(size), 4);
    put(header, std::uint32_t(width), 4);
    put(header, std::uint32_t(height), 4);
    put(header, 1, 2);
    put(header, std::uint32_t(bits), 2);
    put(header, std::uint32_t(compression), 4);
    put(header, std::uint32_t(pixels.size()), 4);
    put(header, 2835, 4);
    put(header, 2835, 4);
    put(header, std::uint32_t(palette.size()), 4);
    put(header, 0, 4);
    for (std::uint32_t m : masks)
        put(header, m, 4);
    header.resize(size + (size == 40 ? qsizetype(masks.size()) * 4 : 0), '\0');
    for (std::uint32_t c : palette)
        put(header, c, 4);
    QByteArray file("BM");
    put(file, std::uint32_t(14 + header.size() + pixels.size()), 4);
    put(file, 0, 4);
    put(file, std::uint32_t(14 + header.size()), 4);
    return file + header + pixels;
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// An icon of the given images, each entry pointing at its bytes.
QByteArray icon(const std::vector<std::pair<int, QByteArray>>& images)
{
    QByteArray file;
    put(file, 0, 2);
    put(file, 1, 2);
    put(file, std::uint32_t(images.size()), 2);
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (const auto& [side, bytes] : images) {
        put(file, std::uint32_t(side % 256), 1);
        put(file, std::uint32_t(side % 256), 1);
        put(file, 0, 2);
        put(file, 1, 2);
        put(file, 32, 2);
        put(file, std::uint32_t(bytes.size()), 4);
        put(file, offset, 4);
        offset += std::uint32_t(bytes.size());
    }
    for (const auto& image : images)
        file += image.second;
    return file;
}

// The bitmap part of a Qt-written single-image icon: what follows its one directory entry.
QByteArray iconBitmap(const QImage& image) { return qtWritten(image, "ico").mid(6 + 16); }

void pictureSeeds()
{
    const QImage rgb = pattern(7, 5, QImage::Format_RGB32);
    writeSeed("png", "ours.png", oursWritten(rgb, ".png"));
    writeSeed("png", "indexed.png", qtWritten(pattern(9, 4, QImage::Format_Indexed8), "png"));
    writeSeed("png", "grey.png", qtWritten(pattern(5, 5, QImage::Format_Grayscale8), "png"));
    writeSeed("png", "grey16.png", qtWritten(pattern(4, 3, QImage::Format_Grayscale16), "png"));
    writeSeed("png", "mono.png", qtWritten(pattern(17, 3, QImage::Format_Mono), "png"));
    writeSeed("png", "alpha.png", qtWritten(pattern(6, 3, QImage::Format_ARGB32), "png"));
    writeSeed("png", "rgb64.png", qtWritten(pattern(3, 2, QImage::Format_RGBA64), "png"));

    writeSeed("jpeg", "ours.jpg", oursWritten(pattern(17, 9, QImage::Format_RGB32), ".jpg"));
    writeSeed("jpeg", "grey.jpg", qtWritten(pattern(8, 8, QImage::Format_Grayscale8), "jpeg"));
    writeSeed("jpeg", "progressive.jpg",
        qtWritten(pattern(16, 16, QImage::Format_RGB32), "jpeg",
            [](QImageWriter& w) { w.setProgressiveScanWrite(true); }));

    writeSeed("gif", "ours_exact.gif", oursWritten(pattern(11, 7, QImage::Format_RGB32), ".gif"));
    writeSeed("gif", "ours_reduced.gif",
        oursWritten(pattern(24, 24, QImage::Format_RGB32).scaled(40, 30), ".gif"));

    writeSeed("bmp", "ours.bmp", oursWritten(rgb, ".bmp"));
    writeSeed("bmp", "indexed.bmp", qtWritten(pattern(5, 3, QImage::Format_Indexed8), "bmp"));
    writeSeed("bmp", "mono.bmp", qtWritten(pattern(9, 2, QImage::Format_Mono), "bmp"));
    const std::vector<std::uint32_t> four { 0x000000, 0xFF0000, 0x00FF00, 0x0000FF };
    writeSeed("bmp", "rle8.bmp",
        bmp(6, 4, 8, 1, four, {},
            bytesOf({ 3, 1, 0, 3, 2, 3, 2, 0, 0, 0, 2, 3, 0, 2, 2, 1, 2, 1, 0, 0, 8, 2, 0, 1 })));
    writeSeed("bmp", "rle4.bmp",
        bmp(5, 3, 4, 2, four, {}, bytesOf({ 5, 0x12, 0, 0, 0, 5, 0x31, 0x23, 0x10, 0, 0, 1 })));
    writeSeed("bmp", "bitfields.bmp",
        bmp(3, 1, 16, 3, {}, { 0xF800, 0x07E0, 0x001F },
            bytesOf({ 0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84, 0, 0 })));
    writeSeed("bmp", "alpha_v5.bmp",
        bmp(2, 1, 32, 3, {}, { 0xFF0000, 0xFF00, 0xFF, 0xFF000000 },
            bytesOf({ 0, 0, 255, 0, 255, 0, 0, 128 })));

    writeSeed("ico", "qt.ico", qtWritten(pattern(16, 16, QImage::Format_ARGB32), "ico"));
    writeSeed("ico", "sizes.ico",
        icon({ { 16, iconBitmap(pattern(16, 16, QImage::Format_ARGB32)) },
            { 32, qtWritten(pattern(32, 32, QImage::Format_RGB32), "png") },
            { 8, iconBitmap(pattern(8, 8, QImage::Format_ARGB32)) } }));
}

// The committed fixtures, each in the folder of its format.
void fixtureSeeds(const QString& fixtures)
{
    const std::pair<const char*, const char*> folders[] = {
        { "png", "png" },
        { "jpg", "jpeg" },
        { "jpeg", "jpeg" },
        { "gif", "gif" },
        { "bmp", "bmp" },
        { "ico", "ico" },
    };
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
    const std::pair<const char*, char> offers[] = {
        { "png", 0 },
        { "bmp", 1 },
        { "jpeg", 2 },
        { "gif", 3 },
    };
    for (const auto& [target, type] : offers) {
        const QDir folder(seeds + '/' + target);
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
            if (file.size() <= 4096)
                writeSeed("clipboard", QString(target) + '_' + file.fileName(),
                    QByteArray(1, type) + readFile(file.filePath()));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <seed folder> <fixtures folder>\n", argv[0]);
        return 2;
    }
    seeds = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(seeds);
    pictureSeeds();
    fixtureSeeds(QString::fromLocal8Bit(argv[2]));
    clipboardSeeds();
    return 0;
}
