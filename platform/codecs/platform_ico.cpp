// SPDX-License-Identifier: GPL-3.0-or-later
// Icons, behind the open dialog's "all files": the directory is read here, each image by our own
// readers (a PNG, or a bitmap by its header, platform_bmp.cpp), at the size and depth its own
// header gives; the directory's claims only choose which entries are looked at. The picture is
// the largest image that reads, the deepest of those as large.
#include "platform_codecs_internal.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t iconHeaderSize = 6;
constexpr std::size_t iconEntrySize = 16;
// The entries tried, the largest claims first: an icon holds a few sizes of one picture, and a
// directory of thousands that all fail must not cost seconds.
constexpr std::size_t maxEntriesTried = 256;

constexpr std::array<std::uint8_t, 8> pngSignature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

struct IconEntry {
    int index = 0;
    std::int64_t area = 0; // as the directory claims it (0 stands for 256)
    std::pair<std::uint32_t, std::uint32_t> data; // offset and size of the image's bytes
};

// The directory's entries with the largest claims, largest first (the first of equal claims
// first), at most maxEntriesTried of them.
std::vector<IconEntry> readDirectory(ByteSource& file)
{
    std::array<std::uint8_t, iconHeaderSize> header {};
    const bool read = file.read(header.data(), header.size()) == header.size();
    const std::uint32_t type = littleEndian16(header, 2);
    if (!read || header[0] != 0 || header[1] != 0 || (type != 1 && type != 2)) {
        file.throwIfFailed();
        throw PlatformError(ErrorKind::WrongFormat, QStringLiteral("ICO"));
    }
    const std::size_t count = littleEndian16(header, 4);
    std::vector<std::uint8_t> directory(count * iconEntrySize);
    if (file.read(directory.data(), directory.size()) != directory.size()) {
        file.throwIfFailed();
        throw PlatformError(ErrorKind::Damaged);
    }
    std::vector<IconEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const ByteSpan e = ByteSpan(directory).subspan(i * iconEntrySize, iconEntrySize);
        const std::int64_t width = e[0] ? e[0] : 256;
        const std::int64_t height = e[1] ? e[1] : 256;
        entries.push_back(
            { int(i), width * height, { littleEndian32(e, 12), littleEndian32(e, 8) } });
    }
    std::stable_sort(entries.begin(), entries.end(),
        [](const IconEntry& a, const IconEntry& b) { return a.area > b.area; });
    entries.resize(std::min(entries.size(), maxEntriesTried));
    return entries;
}

// An image as its own header describes it.
struct IconImage {
    IconEntry entry;
    bool png = false;
    std::int64_t area = 0;
    int bitsPerPixel = 0;
};

// PNG's channels per colour type: grey, -, RGB, palette, grey and alpha, -, RGB and alpha.
int pngChannels(int colourType)
{
    static constexpr int channels[] = { 1, 0, 3, 1, 2, 0, 4 };
    return colourType >= 0 && colourType < 7 ? channels[colourType] : 0;
}

// Sides beyond any a reader takes count as the largest, so the product stays in range; a
// negative side is none.
std::int64_t areaOf(std::int64_t width, std::int64_t height)
{
    constexpr std::int64_t largest = std::int64_t(1) << 31;
    return std::clamp<std::int64_t>(width, 0, largest)
        * std::clamp<std::int64_t>(height, 0, largest);
}

// The size and depth the image's header gives (a PNG's IHDR, a bitmap's info header, whose
// height counts the mask's rows too); none when the header is not there to read.
std::optional<IconImage> describe(ByteSource& file, const IconEntry& entry)
{
    std::array<std::uint8_t, 26> header {};
    if (!file.seek(entry.data.first) || file.read(header.data(), header.size()) != header.size())
        return std::nullopt;
    IconImage image { .entry = entry };
    const ByteSpan h(header);
    image.png = std::equal(pngSignature.begin(), pngSignature.end(), header.begin());
    if (image.png) {
        image.area = areaOf(bigEndian32(h, 16), bigEndian32(h, 20));
        image.bitsPerPixel = header[24] * pngChannels(header[25]);
    } else {
        image.area
            = areaOf(std::int32_t(littleEndian32(h, 4)), std::int32_t(littleEndian32(h, 8)) / 2);
        image.bitsPerPixel = littleEndian16(h, 14);
    }
    return image;
}

// The images whose headers read, largest first, then deepest, then in the directory's order;
// images that share their bytes once.
std::vector<IconImage> imagesToTry(ByteSource& file, const std::vector<IconEntry>& entries)
{
    std::vector<IconImage> images;
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (const IconEntry& entry : entries) {
        if (!seen.insert(entry.data).second)
            continue;
        if (const std::optional<IconImage> image = describe(file, entry))
            images.push_back(*image);
        file.throwIfFailed();
    }
    std::sort(images.begin(), images.end(), [](const IconImage& a, const IconImage& b) {
        return std::tuple(b.area, b.bitsPerPixel, a.entry.index)
            < std::tuple(a.area, a.bitsPerPixel, b.entry.index);
    });
    return images;
}

} // namespace

// The first image in that order that reads is the picture; the last refusal is the icon's when
// none does.
DecodedPicture decodeIcon(ByteSource& file)
{
    const std::vector<IconEntry> entries = readDirectory(file);
    std::optional<PlatformError> refusal;
    for (const IconImage& image : imagesToTry(file, entries)) {
        file.seek(image.entry.data.first);
        try {
            return image.png ? decodePng(file) : decodeIconBitmap(file);
        } catch (const PlatformError& error) {
            file.throwIfFailed();
            refusal = error;
        }
    }
    throw refusal.value_or(PlatformError(ErrorKind::Damaged));
}
