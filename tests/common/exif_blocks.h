// SPDX-License-Identifier: GPL-3.0-or-later
// EXIF blocks put together field by field, the files that carry them, and the picture a viewer
// shows for each orientation, worked out from the tag's own definition. Shared by the codec and
// window tests and the fuzzers' seeds.
#pragma once

#include "platform_graphics.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// One entry of a TIFF directory; value holds the value itself when it fits in four bytes, else
// its offset.
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type; // 2 ASCII, 3 SHORT, 4 LONG
    std::uint32_t count;
    std::uint32_t value;
};

inline constexpr std::uint16_t tiffShort = 3;
inline constexpr std::uint16_t orientationTag = 274;

// An EXIF block as files carry it: "Exif\0\0" (unless left out), a TIFF header in either byte
// order, and one directory right after it holding the entries. A SHORT's value sits in the value
// field's first two bytes, as TIFF stores it.
inline QByteArray exifBlock(
    const std::vector<TiffEntry>& entries, bool bigEndian = false, bool prefix = true)
{
    const auto field = [bigEndian](QByteArray& b, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.append(char(v >> (8 * (bigEndian ? bytes - 1 - i : i))));
    };
    QByteArray b = prefix ? QByteArray("Exif\0\0", 6) : QByteArray();
    b += bigEndian ? "MM" : "II";
    field(b, 42, 2);
    field(b, 8, 4);
    field(b, std::uint32_t(entries.size()), 2);
    for (const TiffEntry& entry : entries) {
        field(b, entry.tag, 2);
        field(b, entry.type, 2);
        field(b, entry.count, 4);
        if (entry.type == tiffShort && entry.count == 1) {
            field(b, entry.value, 2);
            field(b, 0, 2);
        } else {
            field(b, entry.value, 4);
        }
    }
    field(b, 0, 4); // no next directory
    return b;
}

// What a camera writes: its make (an ASCII value stored after the directory), then the
// orientation.
inline QByteArray exifWithOrientation(int orientation, bool bigEndian = false)
{
    const std::uint32_t makeAt = 8 + 2 + 2 * 12 + 4;
    QByteArray block = exifBlock(
        { { 271, 2, 6, makeAt }, { orientationTag, tiffShort, 1, std::uint32_t(orientation) } },
        bigEndian);
    return block + QByteArray("Vodra\0", 6);
}

// The JPEG with an APP1 segment carrying exif (with its "Exif\0\0") right after the start of image.
inline QByteArray jpegWithExif(const QByteArray& jpeg, const QByteArray& exif)
{
    const std::uint32_t length = std::uint32_t(exif.size() + 2);
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

// The picture as a viewer shows it, from the tag's definition: for each value, which side of the
// shown picture the stored row 0 runs along and which side the stored column 0.
inline std::unique_ptr<TBitmap> shownAsExifSays(const TBitmap& stored, int orientation)
{
    enum Side { top, bottom, left, right };
    struct Meaning {
        Side row0;
        Side column0;
    };
    static constexpr Meaning meanings[] = { { top, left }, { top, right }, { bottom, right },
        { bottom, left }, { left, top }, { right, top }, { right, bottom }, { left, bottom } };
    const Meaning m = meanings[orientation - 1];
    const int w = stored.Width();
    const int h = stored.Height();
    const bool across = m.row0 == left || m.row0 == right; // stored rows are shown as columns
    auto shown = std::make_unique<TBitmap>();
    shown->SetSize(across ? h : w, across ? w : h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Stored row y lies y rows (or columns) in from the side row 0 runs along; stored
            // column x lies x in from the side column 0 runs along.
            const int alongRow = m.column0 == left || m.column0 == top ? x : w - 1 - x;
            const int awayFromRow0 = m.row0 == top || m.row0 == left ? y : h - 1 - y;
            const int sx = across ? awayFromRow0 : alongRow;
            const int sy = across ? alongRow : awayFromRow0;
            std::memcpy(shown->ScanLine(sy) + 4 * sx, stored.ScanLine(y) + 4 * x, 4);
        }
    return shown;
}
