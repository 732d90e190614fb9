// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the codec tests: independent decoders (Qt, ImageMagick), fixture
// patterns, file bytes and error capture.
#pragma once

#include "bitmap_compare.h"
#include "platform_picture.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

inline const QString imageMagick = QStringLiteral("/usr/bin/convert");
inline const QString python = QStringLiteral("/usr/bin/python3");

// Runs a tool to completion; a failed run is a test failure and yields an empty result.
inline QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline std::unique_ptr<TBitmap> bitmapFromQImage(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap->ScanLine(y), image.constScanLine(y), std::size_t(image.width()) * 4);
    return bitmap;
}

// Qt's own reader (transparent parts over white, as the editor shows them).
inline std::unique_ptr<TBitmap> decodeWithQt(const QString& path)
{
    QImage image(path);
    if (image.isNull())
        return nullptr;
    QImage white(image.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter(&white).drawImage(0, 0, image);
    return bitmapFromQImage(white);
}

// ImageMagick's reader, first frame, transparent parts over white, sRGB, 8 bits.
inline std::unique_ptr<TBitmap> decodeWithImageMagick(const QString& path)
{
    const QByteArray ppm = runTool(imageMagick,
        { path + "[0]", "-background", "white", "-alpha", "remove", "-alpha", "off", "-colorspace",
            "sRGB", "-depth", "8", "ppm:-" });
    int width = 0, height = 0, maximum = 0, consumed = 0;
    if (std::sscanf(ppm.constData(), "P6 %d %d %d%n", &width, &height, &maximum, &consumed) != 3
        || maximum != 255 || ppm.size() < consumed + 1 + qsizetype(width) * height * 3)
        return nullptr;
    const auto* data = reinterpret_cast<const std::uint8_t*>(ppm.constData()) + consumed + 1;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x, data += 3) {
            row[4 * x] = data[2];
            row[4 * x + 1] = data[1];
            row[4 * x + 2] = data[0];
            row[4 * x + 3] = 255;
        }
    }
    return bitmap;
}

// Decodes through our loader; the message of a PlatformError is a test failure.
inline std::unique_ptr<TBitmap> decodeWithOurs(const QString& path)
{
    TPicture picture;
    try {
        picture.LoadFromFile(path);
    } catch (const PlatformError& e) {
        ADD_FAILURE() << path.toStdString() << ": " << e.what();
        return nullptr;
    }
    auto copy = std::make_unique<TBitmap>();
    copy->SetSize(picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y)
        std::memcpy(
            copy->ScanLine(y), picture.Graphic().ScanLine(y), std::size_t(picture.Width()) * 4);
    return copy;
}

// PNG's chunk checksum.
inline std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void putBigEndian(QByteArray& b, qsizetype at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char(v >> (8 * (bytes - 1 - i)));
}

inline void putLittleEndian(QByteArray& b, qsizetype at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char(v >> (8 * i));
}

inline void PrintTo(ErrorKind kind, std::ostream* out) { *out << errorKindName(kind); }

// What a PlatformError carries.
struct RaisedError {
    ErrorKind kind;
    std::string detail;
    bool operator==(const RaisedError&) const = default;
};

inline void PrintTo(const RaisedError& error, std::ostream* out)
{
    *out << errorKindName(error.kind) << " \"" << error.detail << '"';
}

// The PlatformError that action raises; nullopt when it raises none.
inline std::optional<RaisedError> platformErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PlatformError& e) {
        return RaisedError { e.kind(), e.detail().toStdString() };
    }
    return std::nullopt;
}

// Why TPicture refuses to open path; nullopt when it opens.
inline std::optional<RaisedError> openError(const QString& path)
{
    TPicture picture;
    return platformErrorOf([&] { picture.LoadFromFile(path); });
}

// The same for bytes written to path first.
inline std::optional<RaisedError> openError(const QString& path, const QByteArray& bytes)
{
    writeBytes(path, bytes);
    return openError(path);
}

// A picture whose colours come from colour(x, y) as $RRGGBB.
inline std::unique_ptr<TBitmap> patternBitmap(
    int width, int height, const std::function<std::uint32_t(int, int)>& colour)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | colour(x, y);
    }
    return bitmap;
}

// Many colours, neighbours unrelated: every pixel tells whether it landed in the right place.
inline std::unique_ptr<TBitmap> noiseBitmap(int width, int height)
{
    return patternBitmap(width, height, [](int x, int y) {
        std::uint32_t v = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u;
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        return (v ^ (v >> 15)) & 0xFFFFFF;
    });
}

// At most colours distinct colours, in a pattern that still varies row to row.
inline std::unique_ptr<TBitmap> paletteBitmap(int width, int height, int colours)
{
    return patternBitmap(width, height, [colours](int x, int y) {
        const std::uint32_t i = std::uint32_t(x * 7 + y * 3) % std::uint32_t(colours);
        return (i * 0x3B) % 256 << 16 | ((i * 0x95) % 256) << 8 | ((i * 0x1D + 7) % 256);
    });
}

// A smooth picture, friendly to lossy coding.
inline std::unique_ptr<TBitmap> gradientBitmap(int width, int height)
{
    return patternBitmap(width, height, [width, height](int x, int y) {
        const std::uint32_t r = std::uint32_t(x * 255 / std::max(1, width - 1));
        const std::uint32_t g = std::uint32_t(y * 255 / std::max(1, height - 1));
        return r << 16 | g << 8 | 0x80;
    });
}

// Writes the bitmap with the encoder the path's extension picks, as the editor's save does
// (lossy formats at quality 92 unless asked otherwise).
inline void saveWithOurs(const TBitmap& bitmap, const QString& path, int lossyQuality = 92)
{
    savePictureFile(bitmap, path, lossyQuality);
}

inline std::unique_ptr<TBitmap> as24bit(const TBitmap& source)
{
    auto copy = std::make_unique<TBitmap>();
    copy->SetSize(source.Width(), source.Height());
    for (int y = 0; y < source.Height(); ++y)
        std::memcpy(copy->ScanLine(y), source.ScanLine(y), std::size_t(source.Width()) * 4);
    copy->SetPixelFormat(pf24bit);
    return copy;
}
