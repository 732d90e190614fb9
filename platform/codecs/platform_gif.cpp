// SPDX-License-Identifier: GPL-3.0-or-later
// GIF reading (the writer is platform_gif_writer.cpp): giflib reads the file's screen and its
// extensions; we read the first frame's descriptor, colours and data blocks and decode its
// pixels with our own LZW decoder (GIF87a or GIF89a, interlaced or not, global or local colours,
// transparency) on the logical screen. giflib's reading of a frame sets up its own decompressor,
// which refuses an LZW minimum code size above 8, though up to 11 is valid.
#include "platform_codecs_internal.h"
#include "platform_gif_messages.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void gifFailed(const ByteSource& file, int code)
{
    file.throwIfFailed();
    throw gifReadError(code);
}

int readGifBytes(GifFileType* gif, GifByteType* out, int count)
{
    auto* file = static_cast<ByteSource*>(gif->UserData);
    return int(file->read(out, std::size_t(std::max(count, 0))));
}

// Pixel values run up to the largest first code table (a minimum code size of 11); those past the
// colour table are black.
constexpr int maxMinimumCodeSize = 11;
using PixelValue = std::uint16_t;
using GifPalette32 = std::array<std::uint32_t, 1 << maxMinimumCodeSize>;

// An image descriptor's fields.
struct Frame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
};

// The frame's rows in the order the file stores them (interlaced: every 8th row from 0, every
// 8th from 4, every 4th from 2, every 2nd from 1), written through the palette.
class FrameRows {
public:
    FrameRows(const Frame& frame, const GifPalette32& palette, TBitmap& bitmap)
        : frame(frame)
        , palette(palette)
        , bitmap(bitmap)
    {
    }

    bool complete() const { return row >= frame.height; }

    // Pixels past the frame's last one are dropped.
    void put(const PixelValue* indices, std::size_t count)
    {
        while (count > 0 && !complete()) {
            const std::size_t n = std::min(count, std::size_t(frame.width - x));
            auto* out = reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(frame.top + row))
                + frame.left + x;
            for (std::size_t i = 0; i < n; ++i)
                out[i] = palette[indices[i]];
            indices += n;
            count -= n;
            x += int(n);
            if (x == frame.width)
                nextRow();
        }
    }

private:
    void nextRow()
    {
        x = 0;
        if (!frame.interlaced) {
            ++row;
            return;
        }
        static constexpr int start[] = { 0, 4, 2, 1 };
        static constexpr int step[] = { 8, 8, 4, 2 };
        row += step[pass];
        while (row >= frame.height && pass < 3) {
            ++pass;
            row = start[pass];
        }
        if (row >= frame.height)
            row = frame.height; // every pass done
    }

    const Frame& frame;
    const GifPalette32& palette;
    TBitmap& bitmap;
    int row = 0;
    int x = 0;
    int pass = 0;
};

// GIF's LZW: codes from minimumSize + 1 up to 12 bits wide, least significant bit first. Once the
// table holds 4096 codes it stays as it is, codes 12 bits wide, until a clear code: a "deferred
// clear", which GIF89a allows and some decoders refuse. Work is in proportion to the pixels
// written and the bytes read.
class LzwDecoder {
public:
    LzwDecoder(int minimumSize, FrameRows& rows)
        : clear(1 << minimumSize)
        , end(clear + 1)
        , minimumWidth(minimumSize + 1)
        , rows(rows)
    {
        for (int code = 0; code < clear; ++code) {
            suffix[code] = PixelValue(code);
            first[code] = PixelValue(code);
            length[code] = 1;
        }
        reset();
    }

    // Feeds data bytes; those after the frame is complete or the stream has ended are ignored.
    void feed(const std::uint8_t* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count && !finished(); ++i) {
            bits |= std::uint32_t(bytes[i]) << bitCount;
            bitCount += 8;
            while (bitCount >= width && !finished()) {
                const int code = int(bits & ((1u << width) - 1));
                bits >>= width;
                bitCount -= width;
                take(code);
            }
        }
    }

    bool finished() const { return ended || rows.complete(); }

private:
    static constexpr int maxCodes = 4096;
    static constexpr int none = -1;

    void reset()
    {
        width = minimumWidth;
        next = end + 1;
        previous = none;
    }

    void take(int code)
    {
        if (code == clear) {
            reset();
            return;
        }
        if (code == end) {
            ended = true;
            return;
        }
        if (code > next || (code == next && previous == none))
            defect();
        if (previous != none && next < maxCodes) {
            // A code one past the table (K w K w K) names the previous string plus its own
            // first pixel.
            prefix[next] = std::uint16_t(previous);
            suffix[next] = code == next ? first[previous] : first[code];
            first[next] = first[previous];
            length[next] = std::uint16_t(length[previous] + 1);
            ++next;
        }
        if (next >= (1 << width) && width < 12)
            ++width;
        write(code);
        previous = code;
    }

    void write(int code)
    {
        const int n = length[code];
        for (int i = n - 1; i >= 0; --i) {
            string[std::size_t(i)] = suffix[code];
            code = prefix[code];
        }
        rows.put(string.data(), std::size_t(n));
    }

    [[noreturn]] static void defect() { throw gifReadError(D_GIF_ERR_IMAGE_DEFECT); }

    const int clear;
    const int end;
    const int minimumWidth;
    FrameRows& rows;
    std::array<std::uint16_t, maxCodes> prefix {};
    std::array<PixelValue, maxCodes> suffix {};
    std::array<PixelValue, maxCodes> first {};
    std::array<std::uint16_t, maxCodes> length {};
    std::array<PixelValue, maxCodes> string {};
    int width = 0;
    int next = 0;
    int previous = none;
    std::uint32_t bits = 0;
    int bitCount = 0;
    bool ended = false;
};

class GifReader {
public:
    explicit GifReader(ByteSource& file)
        : file(file)
    {
        int error = 0;
        gif = DGifOpen(&file, readGifBytes, &error);
        if (!gif)
            gifFailed(file, error);
    }
    ~GifReader() { DGifCloseFile(gif, nullptr); }
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;

    DecodedPicture firstFrame()
    {
        int transparent = -1;
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            check(DGifGetRecordType(gif, &type));
            if (type == EXTENSION_RECORD_TYPE)
                readExtension(transparent);
            else if (type == IMAGE_DESC_RECORD_TYPE)
                return readImage(transparent);
            else if (type == TERMINATE_RECORD_TYPE)
                throw PlatformError(ErrorKind::Damaged); // no image in it
        }
    }

private:
    void check(int result) const
    {
        if (result == GIF_ERROR)
            gifFailed(file, gif->Error);
    }

    void readExtension(int& transparent)
    {
        int code = 0;
        GifByteType* block = nullptr;
        check(DGifGetExtension(gif, &code, &block));
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            transparent = (block[1] & 1) ? block[4] : -1;
        while (block)
            check(DGifGetExtensionNext(gif, &block));
    }

    DecodedPicture readImage(int transparent)
    {
        Frame frame;
        GifPalette32 palette;
        palette.fill(0xFF000000u);
        readFrameHeader(frame, palette);
        std::unique_ptr<TBitmap> bitmap = newPicture(
            std::max<std::int64_t>(gif->SWidth, std::int64_t(frame.left) + frame.width),
            std::max<std::int64_t>(gif->SHeight, std::int64_t(frame.top) + frame.height));
        if (transparent >= 0)
            palette[transparent] = 0x00FFFFFFu;
        readPixels(frame, palette, *bitmap);
        return { std::move(bitmap) };
    }

    [[noreturn]] void endedEarly() const { gifFailed(file, D_GIF_ERR_READ_FAILED); }

    std::uint8_t nextByte()
    {
        std::uint8_t byte = 0;
        if (!file.readByte(byte))
            endedEarly();
        return byte;
    }

    void readExactly(std::uint8_t* out, std::size_t count)
    {
        if (file.read(out, count) != count)
            endedEarly();
    }

    // The descriptor after its separator, then the frame's own colours or the screen's.
    void readFrameHeader(Frame& frame, GifPalette32& palette)
    {
        std::uint8_t fields[9];
        readExactly(fields, sizeof fields);
        const ByteSpan bytes(fields);
        frame.left = littleEndian16(bytes, 0);
        frame.top = littleEndian16(bytes, 2);
        frame.width = littleEndian16(bytes, 4);
        frame.height = littleEndian16(bytes, 6);
        frame.interlaced = fields[8] & 0x40;
        if (fields[8] & 0x80) {
            const int count = 2 << (fields[8] & 7);
            std::uint8_t rgb[3 * 256];
            readExactly(rgb, std::size_t(3 * count));
            for (int i = 0; i < count; ++i)
                palette[i] = 0xFF000000u | std::uint32_t(rgb[3 * i]) << 16
                    | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
            return;
        }
        const ColorMapObject* colours = gif->SColorMap;
        if (!colours)
            throw PlatformError(ErrorKind::Damaged); // no colour table
        for (int i = 0; i < std::min(colours->ColorCount, 256); ++i) {
            const GifColorType& c = colours->Colors[i];
            palette[i] = 0xFF000000u | (std::uint32_t(c.Red) << 16) | (c.Green << 8) | c.Blue;
        }
    }

    // The minimum code size and the data blocks through our LZW decoder, until the frame is
    // complete; what follows is not read.
    void readPixels(const Frame& frame, const GifPalette32& palette, TBitmap& bitmap)
    {
        if (frame.width <= 0 || frame.height <= 0)
            return;
        const int minimumSize = nextByte();
        if (minimumSize > maxMinimumCodeSize)
            throw gifReadError(D_GIF_ERR_IMAGE_DEFECT);
        FrameRows rows(frame, palette, bitmap);
        LzwDecoder decoder(minimumSize, rows);
        bool blocksEnded = false;
        std::uint8_t block[255];
        while (!decoder.finished() && !blocksEnded) {
            const std::size_t length = nextByte();
            blocksEnded = length == 0;
            readExactly(block, length); // a block cut short is damage, even past the last pixel
            decoder.feed(block, length);
        }
        if (!rows.complete())
            throw gifReadError(blocksEnded ? D_GIF_ERR_IMAGE_DEFECT : D_GIF_ERR_EOF_TOO_SOON);
    }

    ByteSource& file;
    GifFileType* gif = nullptr;
};

} // namespace

DecodedPicture decodeGif(ByteSource& file) { return GifReader(file).firstFrame(); }
