// SPDX-License-Identifier: GPL-3.0-or-later
// The item location box (iloc) and the item data box (idat) of a HEIF file, read only so far as
// to check that every item's data lies inside the file.
#include "platform_heif_items.h"

#include "platform_codecs_internal.h"
#include "platform_error.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace {

// Metadata of real files takes kilobytes, a few megabytes with thousands of tiles.
constexpr std::uint64_t largestMetadata = std::uint64_t(16) << 20;

[[noreturn]] void damaged() { throw PlatformError(ErrorKind::Damaged); }

// Big-endian fields of 0, 1, 2, 4 or 8 bytes from a span, every read checked.
class Fields {
public:
    explicit Fields(ByteSpan bytes)
        : bytes(bytes)
    {
    }
    std::uint64_t read(std::size_t size)
    {
        if (size > bytes.size())
            damaged();
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value = value << 8 | bytes[i];
        bytes = bytes.subspan(size);
        return value;
    }
    void skip(std::size_t size)
    {
        if (size > bytes.size())
            damaged();
        bytes = bytes.subspan(size);
    }
    ByteSpan take(std::size_t size)
    {
        if (size > bytes.size())
            damaged();
        const ByteSpan taken = bytes.first(size);
        bytes = bytes.subspan(size);
        return taken;
    }
    std::size_t left() const { return bytes.size(); }

private:
    ByteSpan bytes;
};

std::uint64_t bigEndian(ByteSpan bytes) { return Fields(bytes).read(bytes.size()); }

struct Box {
    std::uint32_t type = 0;
    std::uint64_t payload = 0; // bytes after the header
};

constexpr std::uint32_t fourcc(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16
        | std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// A box header of `fields`, whose size must fit in `room` bytes; a size of 0 runs to its end.
Box boxIn(Fields& fields, std::uint64_t room)
{
    std::uint64_t size = fields.read(4);
    Box box { std::uint32_t(fields.read(4)), 0 };
    std::uint64_t header = 8;
    if (size == 1) {
        size = fields.read(8);
        header = 16;
    } else if (size == 0) {
        size = room;
    }
    if (size < header || size > room)
        damaged();
    box.payload = size - header;
    return box;
}

// The top-level metadata box's payload, read from the file, or nothing when there is none.
std::optional<std::vector<std::uint8_t>> metadataOf(ByteSource& file)
{
    while (file.remaining() >= 8) {
        const std::uint64_t room = file.remaining();
        std::uint8_t head[16];
        std::size_t got = file.read(head, 8);
        if (got == 8 && bigEndian(ByteSpan(head, 4)) == 1)
            got += file.read(head + 8, 8);
        Fields fields(ByteSpan(head, got));
        const Box box = boxIn(fields, room);
        if (box.type == fourcc("meta")) {
            if (box.payload > largestMetadata)
                throw PlatformError(ErrorKind::Unsupported);
            std::vector<std::uint8_t> payload(box.payload);
            if (file.read(payload.data(), payload.size()) != payload.size())
                damaged();
            return payload;
        }
        if (!file.skip(box.payload))
            damaged();
    }
    return std::nullopt;
}

// Offsets and lengths are up to 64 bits each: their sum is checked without wrapping.
bool within(std::uint64_t base, std::uint64_t offset, std::uint64_t length, std::uint64_t limit)
{
    return base <= limit && offset <= limit - base && length <= limit - base - offset;
}

// Where one item's data begin: in the file (method 0) or in the item data box (method 1).
struct Location {
    std::uint64_t method = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0; // of its first extent
};

// Every item's first extent by its id; throws Damaged for an extent past its end.
std::map<std::uint64_t, Location> locations(
    ByteSpan iloc, std::uint64_t fileSize, std::optional<std::uint64_t> idatSize)
{
    Fields fields(iloc);
    const auto version = fields.read(1);
    fields.skip(3); // flags
    const auto sizes = fields.read(2);
    const std::size_t offsetSize = sizes >> 12, lengthSize = sizes >> 8 & 15,
                      baseSize = sizes >> 4 & 15, indexSize = version >= 1 ? sizes & 15 : 0;
    for (const std::size_t size : { offsetSize, lengthSize, baseSize, indexSize })
        if (size != 0 && size != 4 && size != 8)
            damaged();
    std::map<std::uint64_t, Location> found;
    const std::uint64_t items = fields.read(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < items; ++i) {
        const std::uint64_t id = fields.read(version < 2 ? 2 : 4);
        const std::uint64_t method = version >= 1 ? fields.read(2) & 15 : 0;
        fields.skip(2); // data reference index
        const std::uint64_t base = fields.read(baseSize);
        const std::uint64_t extents = fields.read(2);
        for (std::uint64_t e = 0; e < extents; ++e) {
            fields.skip(indexSize);
            const std::uint64_t offset = fields.read(offsetSize);
            const std::uint64_t length = fields.read(lengthSize);
            if (method == 0 && !within(base, offset, length, fileSize))
                damaged();
            if (method == 1 && !(idatSize && within(base, offset, length, *idatSize)))
                damaged();
            if (e == 0)
                found[id] = { method, base + offset, length };
        }
    }
    return found;
}

// The ids of the items that are grids of tiles (item information entries of version 2 or 3).
std::vector<std::uint64_t> gridItems(ByteSpan iinf)
{
    Fields fields(iinf);
    const auto version = fields.read(1);
    fields.skip(3);
    fields.skip(version == 0 ? 2 : 4); // the entry count: the boxes that follow say it
    std::vector<std::uint64_t> grids;
    while (fields.left() > 0) {
        const Box box = boxIn(fields, fields.left());
        Fields entry(fields.take(box.payload));
        if (box.type != fourcc("infe"))
            continue;
        const auto entryVersion = entry.read(1);
        if (entryVersion < 2)
            continue;
        entry.skip(3);
        const std::uint64_t id = entry.read(entryVersion == 2 ? 2 : 4);
        entry.skip(2); // protection index
        if (entry.read(4) == fourcc("grid"))
            grids.push_back(id);
    }
    return grids;
}

// The first bytes of an item's data (a grid's descriptor takes at most 12).
std::vector<std::uint8_t> descriptorOf(
    const Location& where, const std::optional<ByteSpan>& idat, ByteSource& file)
{
    const std::size_t size = std::size_t(std::min<std::uint64_t>(where.length, 12));
    if (where.method == 1 && idat)
        return { idat->begin() + std::ptrdiff_t(where.start),
            idat->begin() + std::ptrdiff_t(where.start + size) };
    std::vector<std::uint8_t> bytes(size);
    if (where.method != 0 || !file.seek(where.start) || file.read(bytes.data(), size) != size)
        return {};
    return bytes;
}

// A grid says the size of the picture its tiles make; libheif makes that picture whatever size
// the grid's item properties give, so it must pass the size rule itself.
void checkGridSize(ByteSpan descriptor)
{
    Fields fields(descriptor);
    fields.skip(1); // version
    const bool wide = fields.read(1) & 1;
    fields.skip(2); // rows and columns, less one
    const std::uint64_t width = fields.read(wide ? 4 : 2);
    const std::uint64_t height = fields.read(wide ? 4 : 2);
    checkPictureSize(std::int64_t(width), std::int64_t(height));
}

} // namespace

void checkHeifItemLocations(ByteSource& file)
{
    const std::uint64_t start = file.position();
    const std::optional<std::vector<std::uint8_t>> meta = metadataOf(file);
    file.throwIfFailed();
    if (!meta) {
        file.seek(start);
        return;
    }
    Fields fields(*meta);
    fields.skip(4); // the metadata box's version and flags
    std::optional<ByteSpan> iloc, iinf, idat;
    while (fields.left() > 0) {
        const Box box = boxIn(fields, fields.left());
        const ByteSpan payload = fields.take(box.payload);
        if (box.type == fourcc("iloc"))
            iloc = payload;
        else if (box.type == fourcc("iinf"))
            iinf = payload;
        else if (box.type == fourcc("idat"))
            idat = payload;
    }
    if (iloc) {
        const auto placed = locations(
            *iloc, file.size(), idat ? std::optional<std::uint64_t>(idat->size()) : std::nullopt);
        for (const std::uint64_t grid : iinf ? gridItems(*iinf) : std::vector<std::uint64_t> {}) {
            const auto where = placed.find(grid);
            if (where == placed.end())
                continue;
            const std::vector<std::uint8_t> descriptor = descriptorOf(where->second, idat, file);
            if (!descriptor.empty())
                checkGridSize(descriptor);
        }
    }
    file.seek(start);
}
