// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_exif.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// Reads the orientation from an Exif block, with or without its prefix. exifOrientation drops the
// prefix, since offsets count from the TIFF header, and calls readHeader before other reads
// because it sets the byte order they use; orientationValue then searches the first directory. A
// missing, malformed or out-of-range value gives AsStored, not an error.
constexpr std::string_view exifPrefix { "Exif\0\0", 6 };
constexpr std::uint16_t orientationTag = 274;
constexpr std::uint16_t typeShort = 3;
constexpr std::size_t tiffHeaderBytes = 8;
constexpr std::size_t entryBytes = 12;

// The TIFF structure in the byte order its header names; every read is checked against the end.
class TiffBytes {
public:
    explicit TiffBytes(ByteSpan bytes)
        : bytes(bytes)
    {
    }

    // False unless the header is "II*\0" or "MM\0*".
    bool readHeader()
    {
        if (bytes.size() < tiffHeaderBytes)
            return false;
        if (bytes[0] == 'I' && bytes[1] == 'I')
            bigEndian = false;
        else if (bytes[0] == 'M' && bytes[1] == 'M')
            bigEndian = true;
        else
            return false;
        // The size test above guarantees these two bytes, so the optional can be dereferenced; the
        // byte order must already be set.
        return *read16(2) == 42;
    }

    std::optional<std::uint16_t> read16(std::size_t at) const
    {
        // Comparing first keeps the unsigned subtraction from wrapping, and at + 2 is never
        // computed, so it cannot overflow.
        if (at > bytes.size() || bytes.size() - at < 2)
            return std::nullopt;
        const std::uint16_t first = bytes[at];
        const std::uint16_t second = bytes[at + 1];
        return std::uint16_t(bigEndian ? first << 8 | second : second << 8 | first);
    }

    std::optional<std::uint32_t> read32(std::size_t at) const
    {
        const std::optional<std::uint16_t> first = read16(at);
        const std::optional<std::uint16_t> second = read16(at + 2);
        if (!first || !second)
            return std::nullopt;
        return bigEndian ? std::uint32_t(*first) << 16 | *second
                         : std::uint32_t(*second) << 16 | *first;
    }

    std::size_t size() const { return bytes.size(); }

private:
    ByteSpan bytes;
    bool bigEndian = false;
};

// The orientation entry's value when the first directory lies wholly inside the block and holds
// one; directories are sorted by tag, but a writer that does not sort is read as well.
std::optional<std::uint16_t> orientationValue(const TiffBytes& tiff)
{
    const std::optional<std::uint32_t> directory = tiff.read32(4);
    if (!directory || *directory < tiffHeaderBytes)
        return std::nullopt;
    const std::optional<std::uint16_t> count = tiff.read16(*directory);
    if (!count)
        return std::nullopt;
    const std::size_t first = std::size_t(*directory) + 2;
    // The count was read, so first is at most size() and the subtraction cannot wrap. With 30
    // bytes and a directory at 8, (30 - 10) / 12 = 1: one entry passes, two are refused. The
    // unchecked dereferences below rely on this.
    if ((tiff.size() - first) / entryBytes < *count)
        return std::nullopt;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t entry = first + i * entryBytes;
        if (*tiff.read16(entry) != orientationTag)
            continue;
        if (*tiff.read16(entry + 2) != typeShort || *tiff.read32(entry + 4) != 1)
            return std::nullopt;
        // A single short fills the first two bytes of the four-byte value field in either byte
        // order; read32 would turn a big-endian 6 into 0x60000.
        return tiff.read16(entry + 8);
    }
    return std::nullopt;
}

} // namespace

bool hasExifPrefix(ByteSpan bytes)
{
    const auto* prefix = reinterpret_cast<const std::uint8_t*>(exifPrefix.data());
    // The size test must come first, or std::equal could read past a shorter block.
    return bytes.size() >= exifPrefix.size()
        && std::equal(prefix, prefix + exifPrefix.size(), bytes.begin());
}

PictureOrientation exifOrientation(ByteSpan exif)
{
    TiffBytes tiff(hasExifPrefix(exif) ? exif.subspan(exifPrefix.size()) : exif);
    if (!tiff.readHeader())
        return PictureOrientation::AsStored;
    const std::optional<std::uint16_t> value = orientationValue(tiff);
    // Checked before the cast, so 0 or 9 never becomes a PictureOrientation.
    if (!value || *value < 1 || *value > 8)
        return PictureOrientation::AsStored;
    return PictureOrientation(*value);
}
