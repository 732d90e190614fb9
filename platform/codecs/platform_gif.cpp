// GIF reading through giflib (the writer is platform_gif_writer.cpp): the first frame (GIF87a
// or GIF89a, interlaced or not, global or local colours, transparency) on the logical screen.
#include "platform_codecs_internal.h"
#include "platform_gif_messages.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

struct GifInput {
    ByteSpan file;
    std::size_t position = 0;
};

int readGifBytes(GifFileType* gif, GifByteType* out, int count)
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    const std::size_t n
        = std::min(std::size_t(std::max(count, 0)), input->file.size() - input->position);
    if (n == 0)
        return 0;
    std::memcpy(out, input->file.data() + input->position, n);
    input->position += n;
    return int(n);
}

class GifReader {
public:
    explicit GifReader(ByteSpan file)
        : input { file }
    {
        int error = 0;
        gif = DGifOpen(&input, readGifBytes, &error);
        if (!gif)
            throw PlatformError(gifErrorText(error));
    }
    ~GifReader() { DGifCloseFile(gif, nullptr); }
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;

    std::unique_ptr<TBitmap> firstFrame()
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
                throw PlatformError(QStringLiteral("The GIF file holds no image"));
        }
    }

private:
    void check(int result) const
    {
        if (result == GIF_ERROR)
            throw PlatformError(gifErrorText(gif->Error));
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

    std::unique_ptr<TBitmap> readImage(int transparent)
    {
        check(DGifGetImageDesc(gif));
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!colours)
            throw PlatformError(QStringLiteral("The GIF file has no colour table"));
        std::unique_ptr<TBitmap> bitmap = newPicture(
            std::max<std::int64_t>(gif->SWidth, std::int64_t(frame.Left) + frame.Width),
            std::max<std::int64_t>(gif->SHeight, std::int64_t(frame.Top) + frame.Height));
        std::array<std::uint32_t, 256> palette;
        palette.fill(0xFF000000u);
        for (int i = 0; i < std::min(colours->ColorCount, 256); ++i) {
            const GifColorType& c = colours->Colors[i];
            palette[i] = 0xFF000000u | (std::uint32_t(c.Red) << 16) | (c.Green << 8) | c.Blue;
        }
        if (transparent >= 0)
            palette[transparent] = 0x00FFFFFFu;
        readRows(frame, palette, *bitmap);
        return bitmap;
    }

    void readRows(
        const GifImageDesc& frame, const std::array<std::uint32_t, 256>& palette, TBitmap& bitmap)
    {
        if (frame.Width <= 0 || frame.Height <= 0)
            return;
        std::vector<GifPixelType> line(std::size_t(frame.Width));
        const auto readRow = [&](int row) {
            check(DGifGetLine(gif, line.data(), frame.Width));
            auto* dst
                = reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(frame.Top + row)) + frame.Left;
            for (int x = 0; x < frame.Width; ++x)
                dst[x] = palette[line[std::size_t(x)]];
        };
        if (!frame.Interlace) {
            for (int row = 0; row < frame.Height; ++row)
                readRow(row);
            return;
        }
        constexpr int start[] = { 0, 4, 2, 1 };
        constexpr int step[] = { 8, 8, 4, 2 };
        for (int pass = 0; pass < 4; ++pass)
            for (int row = start[pass]; row < frame.Height; row += step[pass])
                readRow(row);
    }

    GifInput input;
    GifFileType* gif = nullptr;
};

} // namespace

std::unique_ptr<TBitmap> decodeGif(ByteSpan file) { return GifReader(file).firstFrame(); }
