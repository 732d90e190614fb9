// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of picture formats: one row per format, with its signatures, extensions, MIME
// type, dialog label, decoder and encoder. The rows are generated from picture_formats.cmake,
// the only list of formats, from which CMake also writes the launcher's MimeType, the AppStream
// metadata and the manual page; the loader, the encoder choice, the dialogs and the help text
// read them here.
#pragma once

#include "platform_graphics.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <QStringView>

class ByteSource;

enum class TPictureEncoder { Png, Jpeg, Gif, Bmp, Webp, Tiff };

// Written when the extension names no format with an encoder: 24-bit BMP.
inline constexpr TPictureEncoder fallbackEncoder = TPictureEncoder::Bmp;

// How the stored pixels must still be turned to show the picture upright: the eight values of
// the EXIF (and TIFF) orientation tag, numbered as it numbers them. Readers report it; the loader
// applies it in one place (loadPicture).
enum class PictureOrientation : std::uint8_t {
    AsStored = 1,
    MirrorLeftRight = 2,
    Turn180 = 3,
    MirrorTopBottom = 4,
    Transpose = 5, // mirrored across the diagonal from the top left: stored rows become columns
    TurnClockwise = 6, // a quarter turn clockwise shows it upright
    Transverse = 7, // mirrored across the diagonal from the top right
    TurnAnticlockwise = 8,
};

// What a decoder returns: the pixels and what its caller must still apply to them.
struct DecodedPicture {
    std::unique_ptr<TBitmap> bitmap; // 32-bit, straight alpha, not yet composed over white
    PictureOrientation orientation = PictureOrientation::AsStored;
    // Set only by a decoder that knows every pixel it leaves has alpha 255 (a picture its format
    // stores without alpha, or one it composed itself): the loader then skips the compose pass.
    bool opaque = false;
};

struct PictureFormat {
    QStringView name; // as the help texts name it: "PNG"
    QStringView mimeType; // "image/png"
    QStringView dialogLabel; // the save dialog's entry, "Bit eşlem"; empty without an encoder
    std::span<const QStringView> extensions; // lower case, dot included; the first one is saved
    // The bytes a file of the format starts with, as hex pairs, "??" for any byte.
    std::span<const std::string_view> signatures;
    // Or, for ISO base media files, the brands ("heic") of which the opening ftyp box names one.
    std::span<const std::string_view> brands;
    // Reads the whole file front to back; refuses what it cannot read with a PlatformError.
    DecodedPicture (*decode)(ByteSource& file);
    std::optional<TPictureEncoder> encoder; // none: read only, saved with fallbackEncoder
    bool offered; // named in the open dialog, the launcher, the metadata and the help texts
};

// Every format, in the rows' order (which the dialogs' entries and all lists follow).
std::span<const PictureFormat> pictureFormats();
// The format an extension names (lower case, dot included, as pictureExtension gives it); null
// for none.
const PictureFormat* formatForExtension(QStringView extension);

enum class SignatureMatch {
    Whole, // the bytes begin with one of the format's signatures, or name one of its brands
    CutShort, // they end inside one (or inside the ftyp box): the file is too short to be more
              // than its start
    None,
};
// Judges a file's first bytes (longestSignature of them, or the whole file when it is shorter)
// against the format's signatures and brands.
SignatureMatch matchSignature(const PictureFormat& format, std::span<const std::uint8_t> first);
// The most first bytes any signature or brand rule looks at.
std::size_t longestSignature();
// The first format whose signatures or brands the first bytes wholly match, in the rows'
// order; null for none.
const PictureFormat* formatForContent(std::span<const std::uint8_t> first);
