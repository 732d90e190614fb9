// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files: a loader that picks its decoder by the file's first bytes (by its extension
// when they match no format), and one encoder per format the editor writes; the formats are the
// registry's rows (platform_picture_formats.h). Failures raise PlatformError with a kind the window
// words for the user; a failed save leaves the old file untouched.
#pragma once

#include "platform_graphics.h"
#include "platform_picture_formats.h"

#include <memory>
#include <optional>

#include <QString>

class FileSink;
class QByteArray;
class QImage;

// The extension of the file name in path, from its last dot to the end, dot included, lowered
// in ASCII only (a Turkish locale must not turn "GIF" into "gıf"). Empty when there is none.
QString pictureExtension(const QString& path);

// Any QImage as a new 32-bit picture (the loader's size rule applies), transparent parts composed
// over white, alpha 255.
std::unique_ptr<TBitmap> pictureOverWhite(const QImage& image);

// A picture file's bytes held in memory (pasted data), read as TPicture::LoadFromFile reads a
// file with that extension: the decoder the content (else the extension) picks, its limits,
// composed over white and turned upright.
std::unique_ptr<TBitmap> pictureFromFileBytes(const QString& extension, const QByteArray& bytes);

// The encoder of the format the path's extension names (".png" -> Png, ".jpg"/".jpeg" -> Jpeg,
// ".gif" -> Gif, ".bmp" -> Bmp, ".webp" -> Webp, ".tif"/".tiff" -> Tiff); fallbackEncoder for an
// extension that names no format, or none; nullopt for one of a format that is only read
// (".ico", ".heic"...): no other format's bytes go under its name.
std::optional<TPictureEncoder> encoderForPath(const QString& path);
// encoderForPath's encoder; throws ReadOnlyFormat, with the format's name, for nullopt.
TPictureEncoder encoderOrRefuse(const QString& path);

// Pictures are refused before any pixel is allocated when a side is below 1 or above
// maxPictureSide, when they have more than maxPicturePixels, when their 32-bit pixels would not
// fit in the memory the program may fill (physicalMemoryBytes: the machine's, or its cgroup's
// limit), or when the file is too small to hold the picture it declares.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// The fuzz build judges by the same rule at a sixteenth of the size, so that a tiny input that
// rightly fills the largest picture still runs in well under its time limit despite the
// fuzzer's instrumentation of every pixel loop.
inline constexpr long long maxPicturePixels = 4000LL * 4000LL;
#else
inline constexpr long long maxPicturePixels = 16000LL * 16000LL;
#endif
inline constexpr int maxPictureSide = 65535;

class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The decoder of the format whose signature the first bytes match, else of the one the
    // extension names (any case), which then says what is wrong with them. Read as a stream: no
    // more of the file is held than a small buffer, except by the WebP reader, whose library
    // takes the whole file at once. On failure the previous picture stays.
    void LoadFromFile(const QString& path);
    int Width() const;
    int Height() const;
    // 32-bit, alpha 255: transparent and partly transparent parts come composed over white.
    // Upright: the orientation the file records (EXIF) is already applied.
    const TBitmap& Graphic() const { return *graphic; }
    // Hands the decoded bitmap over without a copy; the picture is empty (0 x 0) afterwards.
    std::unique_ptr<TBitmap> TakeGraphic();

private:
    std::unique_ptr<TBitmap> graphic;
};

// Encoders write the bitmap they were assigned (24 or 32-bit; alpha is never written) as one
// complete file with SaveToFile. They read it in place, without a copy of a whole picture: the
// bitmap must stay alive and unchanged until SaveToFile returns.
class TGraphicEncoder {
public:
    virtual ~TGraphicEncoder() = default;
    void Assign(const TBitmap& bmp) { image = &bmp; }
    void SaveToFile(const QString& path) const;

protected:
    TGraphicEncoder() = default;
    TGraphicEncoder(const TGraphicEncoder&) = delete;
    TGraphicEncoder& operator=(const TGraphicEncoder&) = delete;
    const TBitmap& pixels() const;

private:
    virtual void encode(FileSink& sink) const = 0;
    const TBitmap* image = nullptr;
};

// Standard 8-bit RGB PNG, no alpha.
class TPngImage final : public TGraphicEncoder {
    void encode(FileSink& sink) const override;
};

// Baseline JPEG at CompressionQuality (1..100).
class TJPEGImage final : public TGraphicEncoder {
public:
    int CompressionQuality = 90;

private:
    void encode(FileSink& sink) const override;
};

// Lossy WebP at CompressionQuality (0..100).
class TWebPImage final : public TGraphicEncoder {
public:
    int CompressionQuality = 75;

private:
    void encode(FileSink& sink) const override;
};

// Baseline TIFF: 24-bit RGB, deflate-compressed, in strips.
class TTIFFImage final : public TGraphicEncoder {
    void encode(FileSink& sink) const override;
};

// GIF89a; exact when the image has at most 256 colours, otherwise reduced to a 256-colour
// median-cut palette (nearest colour, no dithering).
class TGIFImage final : public TGraphicEncoder {
    void encode(FileSink& sink) const override;
};

// Standard uncompressed 24-bit BMP, rows bottom-up.
void SaveToFileBmp(const TBitmap& bmp, const QString& path);

// Writes bmp with the encoder the path's extension picks (encoderOrRefuse: the name of a format
// that is only read is refused), JPEG and WebP at lossyQuality; the colours only, never alpha.
void savePictureFile(const TBitmap& bmp, const QString& path, int lossyQuality);
