// JPEG through libjpeg. Its error_exit longjmps back into the small function that made the
// failing call (no C++ objects live there); the caller throws PlatformError with libjpeg's own
// text, e.g. "Not a JPEG file: starts with 0x89 0x50".
#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

struct JpegError {
    jpeg_error_mgr manager; // first, so libjpeg's err pointer is ours too
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX] = "JPEG error";
};

void onJpegError(j_common_ptr common)
{
    auto* error = reinterpret_cast<JpegError*>(common->err);
    (*common->err->format_message)(common, error->text);
    std::longjmp(error->jump, 1);
}

// Warnings (corrupt but decodable data) and trace messages are not shown.
void onJpegMessage(j_common_ptr, int) { }

void installErrorHandler(JpegError& error, jpeg_common_struct& common)
{
    common.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegMessage;
}

// The memory source pads a short file with a fake end marker and decodes grey; a truncated
// file is an error instead.
boolean failAtEndOfFile(j_decompress_ptr info)
{
    ERREXIT(info, JERR_INPUT_EOF);
    return FALSE;
}

struct JpegReader {
    JpegError error;
    jpeg_decompress_struct info {};
    bool cmyk = false;
    JpegReader() { installErrorHandler(error, *reinterpret_cast<jpeg_common_struct*>(&info)); }
    ~JpegReader() { jpeg_destroy_decompress(&info); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
};

bool readJpegHeader(JpegReader& reader, ByteSpan file)
{
    if (setjmp(reader.error.jump))
        return false;
    jpeg_create_decompress(&reader.info);
    jpeg_mem_src(&reader.info, file.data(), static_cast<unsigned long>(file.size()));
    reader.info.src->fill_input_buffer = failAtEndOfFile;
    jpeg_read_header(&reader.info, TRUE);
    const J_COLOR_SPACE stored = reader.info.jpeg_color_space;
    reader.cmyk = stored == JCS_CMYK || stored == JCS_YCCK;
    reader.info.out_color_space = reader.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    return true;
}

// Adobe's writers store CMYK inverted (0 = full ink); others store it plainly.
void cmykToBgra(const std::uint8_t* cmyk, std::uint8_t* bgra, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, cmyk += 4, bgra += 4) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? cmyk[2 - c] : 255u - cmyk[2 - c];
            bgra[c] = std::uint8_t((ink * k + 127) / 255);
        }
        bgra[3] = 255;
    }
}

bool readJpegPixels(JpegReader& reader, TBitmap& bitmap, std::uint8_t* cmykRow)
{
    if (setjmp(reader.error.jump))
        return false;
    jpeg_start_decompress(&reader.info);
    while (reader.info.output_scanline < reader.info.output_height) {
        const int y = int(reader.info.output_scanline);
        JSAMPROW row = reader.cmyk ? cmykRow : bitmap.ScanLine(y);
        jpeg_read_scanlines(&reader.info, &row, 1);
        if (reader.cmyk)
            cmykToBgra(cmykRow, bitmap.ScanLine(y), bitmap.Width(), reader.info.saw_Adobe_marker);
    }
    return true;
}

// Compressed bytes go to the sink in blocks; a failing sink stops compression at once.
struct SinkDestination {
    jpeg_destination_mgr manager; // first, so libjpeg's dest pointer is ours too
    FileSink* sink = nullptr;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(64 * 1024);
};

void startDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<SinkDestination*>(info->dest);
    dest->manager.next_output_byte = dest->buffer.data();
    dest->manager.free_in_buffer = dest->buffer.size();
}

void writeDestination(j_compress_ptr info, std::size_t count)
{
    auto* dest = reinterpret_cast<SinkDestination*>(info->dest);
    dest->sink->write(dest->buffer.data(), count);
    if (dest->sink->failed())
        ERREXIT(info, JERR_FILE_WRITE);
}

boolean emptyDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<SinkDestination*>(info->dest);
    writeDestination(info, dest->buffer.size());
    startDestination(info);
    return TRUE;
}

void finishDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<SinkDestination*>(info->dest);
    writeDestination(info, dest->buffer.size() - dest->manager.free_in_buffer);
}

struct JpegWriter {
    JpegError error;
    jpeg_compress_struct info {};
    SinkDestination destination;
    explicit JpegWriter(FileSink& sink)
    {
        installErrorHandler(error, *reinterpret_cast<jpeg_common_struct*>(&info));
        destination.sink = &sink;
        destination.manager.init_destination = startDestination;
        destination.manager.empty_output_buffer = emptyDestination;
        destination.manager.term_destination = finishDestination;
    }
    ~JpegWriter() { jpeg_destroy_compress(&info); }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;
};

bool writeJpegFile(JpegWriter& writer, const TBitmap& bitmap, int quality)
{
    if (setjmp(writer.error.jump))
        return false;
    jpeg_create_compress(&writer.info);
    writer.info.dest = &writer.destination.manager;
    writer.info.image_width = JDIMENSION(bitmap.Width());
    writer.info.image_height = JDIMENSION(bitmap.Height());
    const bool wide = bitmap.PixelFormat() == pf32bit;
    writer.info.input_components = wide ? 4 : 3;
    writer.info.in_color_space = wide ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&writer.info);
    jpeg_set_quality(&writer.info, quality, TRUE);
    jpeg_start_compress(&writer.info, TRUE);
    while (writer.info.next_scanline < writer.info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.ScanLine(int(writer.info.next_scanline)));
        jpeg_write_scanlines(&writer.info, &row, 1);
    }
    jpeg_finish_compress(&writer.info);
    return true;
}

} // namespace

std::unique_ptr<TBitmap> decodeJpeg(ByteSpan file)
{
    JpegReader reader;
    if (!readJpegHeader(reader, file))
        throw PlatformError(QString::fromLocal8Bit(reader.error.text));
    std::unique_ptr<TBitmap> bitmap = newPicture(reader.info.image_width, reader.info.image_height);
    std::vector<std::uint8_t> cmykRow(reader.cmyk ? std::size_t(bitmap->Width()) * 4 : 0);
    if (!readJpegPixels(reader, *bitmap, cmykRow.data()))
        throw PlatformError(QString::fromLocal8Bit(reader.error.text));
    return bitmap;
}

void encodeJpeg(const TBitmap& bitmap, int quality, FileSink& sink)
{
    checkEncodable(bitmap);
    JpegWriter writer(sink);
    if (!writeJpegFile(writer, bitmap, std::clamp(quality, 1, 100)) && !sink.failed())
        throw PlatformError(QString::fromLocal8Bit(writer.error.text));
}
