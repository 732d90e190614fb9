// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG through libjpeg. Its error_exit longjmps back into the small function that made the
// failing call (no C++ objects live there); the caller throws PlatformError of the kind the
// message's code says, with libjpeg's own text as the detail, e.g. "Premature end of input file".
#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"
#include "platform_exif.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <utility>
#include <vector>

#include <jpeglib.h>

// After jpeglib.h, whose configuration decides which messages exist.
#include <jerror.h>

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

// Warnings that mean pixels are missing or wrong: the data ends early or does not decode. Left
// alone, libjpeg fills the rest of the picture with grey.
bool losesPixels(int code)
{
    switch (code) {
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

// Those warnings fail the file as truncation does; other warnings (stray bytes between
// complete segments, unknown versions) and trace messages are not shown.
void onJpegMessage(j_common_ptr common, int level)
{
    if (level < 0 && losesPixels(common->err->msg_code))
        onJpegError(common);
}

void installErrorHandler(JpegError& error, jpeg_common_struct& common)
{
    common.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegMessage;
}

// The file's bytes as libjpeg takes them: a block at a time from the byte source. Where
// libjpeg's own sources pad a short file with a fake end marker and decode grey, the end of the
// file is an error.
//
// The data of an arithmetic-coded scan may end before its last block: its coder leaves off its
// final zero bytes and the decoder reads zeros past the end, so a file cut short and closed by
// a marker decodes grey without a word where a Huffman-coded one is refused. The source hands
// the decoder its data up to the marker that ends it, then endOfDataZeros zero bytes in the
// marker's place: a complete scan takes a few of them, a cut one takes them all and is refused
// as a Huffman-coded one is. A scan whose data runs out in its last row of blocks is not judged,
// nor two kinds of complete scan that may take many: a DC refinement scan (one bit of fixed
// odds a block) and an AC scan spent within its first row (a uniform picture's).
struct FileSource {
    jpeg_source_mgr manager {}; // first, so libjpeg's src pointer is ours too
    ByteSource* file = nullptr;
    ByteSpan pending; // taken from the file, not handed over yet
    std::size_t heldMarks = 0; // bytes 0xFF before pending, not handed over yet
    enum class ScanEnd { notYet, reached, zerosGiven } scanEnd = ScanEnd::notYet;
};

constexpr std::size_t sourceBlock = 64 * 1024;
constexpr std::size_t endOfDataZeros = 64;
constexpr JOCTET zeroBytes[endOfDataZeros] = {};
constexpr auto markBytes = [] {
    std::array<JOCTET, 64> bytes {};
    bytes.fill(0xFF);
    return bytes;
}();

FileSource& sourceOf(j_decompress_ptr info) { return *reinterpret_cast<FileSource*>(info->src); }

void hand(j_decompress_ptr info, const JOCTET* bytes, std::size_t count)
{
    info->src->next_input_byte = bytes;
    info->src->bytes_in_buffer = count;
}

// The next bytes as they come, at most `most` of them: held marks, the rest of a block, a new
// block.
void handOn(j_decompress_ptr info, FileSource& source, std::size_t most = sourceBlock)
{
    if (source.heldMarks > 0) {
        const std::size_t count = std::min({ source.heldMarks, markBytes.size(), most });
        source.heldMarks -= count;
        return hand(info, markBytes.data(), count);
    }
    if (source.pending.empty())
        source.pending = source.file->take(sourceBlock);
    if (source.pending.empty())
        ERREXIT(info, JERR_INPUT_EOF);
    const std::size_t count = std::min(source.pending.size(), most);
    hand(info, source.pending.data(), count);
    source.pending = source.pending.subspan(count);
}

// The decoder asks while its scan has rows left; the marker reader, before and between scans.
bool decoderAsks(j_decompress_ptr info) { return info->input_iMCU_row < info->total_iMCU_rows; }

// A marker's code ends a scan's data; a stuffed zero and a restart marker's code do not.
bool endsScanData(std::uint8_t code) { return code != 0x00 && (code < 0xD0 || code > 0xD7); }

// The bytes of scan data that bytes starts with: up to the first 0xFF that begins a marker, or
// that cannot be told yet because only bytes 0xFF follow it.
std::size_t scanDataIn(ByteSpan bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != 0xFF)
            continue;
        std::size_t code = i;
        while (code < bytes.size() && bytes[code] == 0xFF)
            ++code;
        if (code == bytes.size() || endsScanData(bytes[code]))
            return i;
        i = code;
    }
    return bytes.size();
}

bool judgedWhereItRanOut(j_decompress_ptr info)
{
    const bool dcRefinement = info->progressive_mode && info->Ss == 0 && info->Ah != 0;
    const bool spentInFirstRow = info->Ss > 0 && info->input_iMCU_row == 0;
    const bool lastRow = info->input_iMCU_row + 1 >= info->total_iMCU_rows;
    return !dcRefinement && !spentInFirstRow && !lastRow;
}

// The decoder asks past its data: zeros first, where the scan is judged; once it has taken them
// all, the scan was cut.
void answerPastTheData(j_decompress_ptr info, FileSource& source)
{
    if (source.scanEnd == FileSource::ScanEnd::zerosGiven)
        WARNMS(info, JWRN_HIT_MARKER);
    if (judgedWhereItRanOut(info)) {
        source.scanEnd = FileSource::ScanEnd::zerosGiven;
        return hand(info, zeroBytes, endOfDataZeros);
    }
    source.scanEnd = FileSource::ScanEnd::notYet;
    handOn(info, source); // the marker, which the decoder takes for the end of its data
}

// Scan data for the arithmetic decoder, up to the marker that ends it; bytes 0xFF that may
// begin that marker are held until the byte after them tells.
void handScanData(j_decompress_ptr info, FileSource& source)
{
    for (;;) {
        if (source.pending.empty())
            source.pending = source.file->take(sourceBlock);
        if (source.pending.empty())
            return handOn(info, source); // the held marks, then the end of the file
        if (source.heldMarks > 0 && source.pending[0] != 0xFF) {
            if (endsScanData(source.pending[0])) {
                source.scanEnd = FileSource::ScanEnd::reached;
                return answerPastTheData(info, source);
            }
            return handOn(info, source);
        }
        const std::size_t data = scanDataIn(source.pending);
        if (data > 0 && source.heldMarks == 0) {
            hand(info, source.pending.data(), data);
            source.pending = source.pending.subspan(data);
            return;
        }
        while (!source.pending.empty() && source.pending[0] == 0xFF) {
            ++source.heldMarks;
            source.pending = source.pending.subspan(1);
        }
    }
}

void startSource(j_decompress_ptr) { }

boolean fillSource(j_decompress_ptr info)
{
    FileSource& source = sourceOf(info);
    if (!decoderAsks(info)) {
        // A byte at a time, so that the decoder asks for the first byte of its scan's data.
        source.scanEnd = FileSource::ScanEnd::notYet;
        handOn(info, source, 1);
    } else if (!info->arith_code) {
        handOn(info, source);
    } else if (source.scanEnd != FileSource::ScanEnd::notYet) {
        answerPastTheData(info, source);
    } else {
        handScanData(info, source);
    }
    return TRUE;
}

void skipSource(j_decompress_ptr info, long count)
{
    FileSource& source = sourceOf(info);
    if (count <= 0)
        return;
    std::size_t wanted = std::size_t(count);
    if (wanted <= source.manager.bytes_in_buffer) {
        source.manager.next_input_byte += wanted;
        source.manager.bytes_in_buffer -= wanted;
        return;
    }
    wanted -= source.manager.bytes_in_buffer;
    source.manager.bytes_in_buffer = 0;
    const std::size_t marks = std::min(wanted, source.heldMarks);
    source.heldMarks -= marks;
    wanted -= marks;
    const std::size_t taken = std::min(wanted, source.pending.size());
    source.pending = source.pending.subspan(taken);
    wanted -= taken;
    if (wanted > 0 && !source.file->skip(wanted))
        ERREXIT(info, JERR_INPUT_EOF);
}

// Bytes of the file libjpeg has not read yet.
std::uint64_t bytesLeft(const FileSource& source)
{
    return source.file->remaining() + source.pending.size() + source.heldMarks
        + source.manager.bytes_in_buffer;
}

void endSource(j_decompress_ptr) { }

// The first APP1 segment that carries EXIF, its bytes after the length.
struct ExifSegment {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0xFFFF);
    std::size_t length = 0; // none found yet while 0
    ByteSpan segment() const { return ByteSpan(bytes.data(), length); }
};

struct JpegReader {
    JpegError error;
    jpeg_decompress_struct info {};
    FileSource source;
    ExifSegment exif;
    bool cmyk = false;
    explicit JpegReader(ByteSource& file)
    {
        info.client_data = this;
        installErrorHandler(error, *reinterpret_cast<jpeg_common_struct*>(&info));
        source.file = &file;
        source.manager.init_source = startSource;
        source.manager.fill_input_buffer = fillSource;
        source.manager.skip_input_data = skipSource;
        source.manager.resync_to_restart = jpeg_resync_to_restart;
        source.manager.term_source = endSource;
    }
    ~JpegReader() { jpeg_destroy_decompress(&info); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
};

// EXIF rides in an APP1 segment that starts "Exif\0\0"; XMP uses APP1 too, under its own name.
constexpr int exifMarker = JPEG_APP0 + 1;

std::uint8_t nextSourceByte(j_decompress_ptr info)
{
    jpeg_source_mgr& source = *info->src;
    if (source.bytes_in_buffer == 0)
        source.fill_input_buffer(info); // ours never suspends: it fails at the end of the file
    --source.bytes_in_buffer;
    return *source.next_input_byte++;
}

// Keeps the first EXIF segment and skips every other APP1 segment, so that a file of many holds
// no more than one (libjpeg's own saving would keep them all). libjpeg may longjmp out of here:
// no C++ object lives in this frame.
boolean readApp1(j_decompress_ptr info)
{
    auto& exif = static_cast<JpegReader*>(info->client_data)->exif;
    const std::size_t high = nextSourceByte(info);
    const std::size_t length = high << 8 | nextSourceByte(info);
    if (length < 2)
        ERREXIT(info, JERR_BAD_LENGTH);
    std::size_t left = length - 2;
    if (exif.length > 0) {
        info->src->skip_input_data(info, long(left));
        return TRUE;
    }
    while (left > 0) {
        exif.bytes[exif.length++] = nextSourceByte(info);
        --left;
    }
    if (!hasExifPrefix(exif.segment()))
        exif.length = 0;
    return TRUE;
}

bool readJpegHeader(JpegReader& reader)
{
    if (setjmp(reader.error.jump))
        return false;
    jpeg_create_decompress(&reader.info);
    reader.info.src = &reader.source.manager;
    jpeg_set_marker_processor(&reader.info, exifMarker, readApp1);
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

// Huffman coding spends at least one bit on each 8 x 8 block of a scan that starts with the DC
// coefficients, as every sequential scan and a progressive file's first scans do. Arithmetic
// coding can spend less, so it is not judged.
std::uint64_t leastJpegBytes(const jpeg_decompress_struct& info)
{
    if (info.arith_code || info.Ss != 0)
        return 0;
    std::uint64_t blocks = 0;
    for (int i = 0; i < info.comps_in_scan; ++i) {
        const jpeg_component_info& component = *info.cur_comp_info[i];
        blocks += std::uint64_t(component.width_in_blocks) * component.height_in_blocks;
    }
    return blocks / 8;
}

ErrorKind jpegReadErrorKind(int code)
{
    switch (code) {
    case JERR_OUT_OF_MEMORY:
        return ErrorKind::OutOfMemory;
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_CCIR601_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_IMAGE_TOO_BIG:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
        return ErrorKind::Unsupported;
    default:
        return ErrorKind::Damaged;
    }
}

[[noreturn]] void failed(const JpegReader& reader)
{
    reader.source.file->throwIfFailed();
    const int code = reader.error.manager.msg_code;
    if (code == JERR_NO_SOI)
        throw PlatformError(ErrorKind::WrongFormat, QStringLiteral("JPEG"));
    throw PlatformError(jpegReadErrorKind(code), QString::fromLocal8Bit(reader.error.text));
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
    writer.info.input_components = bytesPerPixel(bitmap.PixelFormat());
    writer.info.in_color_space = wide ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&writer.info);
    jpeg_set_quality(&writer.info, quality, TRUE);
    jpeg_start_compress(&writer.info, TRUE);
    while (writer.info.next_scanline < writer.info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.ScanLine(int(writer.info.next_scanline)));
        jpeg_write_scanlines(&writer.info, &row, 1);
        reportProgress(writer.info.next_scanline, writer.info.image_height);
    }
    jpeg_finish_compress(&writer.info);
    return true;
}

} // namespace

DecodedPicture decodeJpeg(ByteSource& file)
{
    JpegReader reader(file);
    if (!readJpegHeader(reader))
        failed(reader);
    const JDIMENSION width = reader.info.image_width;
    const JDIMENSION height = reader.info.image_height;
    checkPictureSize(width, height);
    checkFileCanHold(bytesLeft(reader.source), leastJpegBytes(reader.info));
    std::unique_ptr<TBitmap> bitmap = newPicture(width, height);
    std::vector<std::uint8_t> cmykRow(reader.cmyk ? std::size_t(width) * 4 : 0);
    if (!readJpegPixels(reader, *bitmap, cmykRow.data()))
        failed(reader);
    return { std::move(bitmap), exifOrientation(reader.exif.segment()) };
}

void encodeJpeg(const TBitmap& bitmap, int quality, FileSink& sink)
{
    checkEncodable(bitmap);
    JpegWriter writer(sink);
    if (!writeJpegFile(writer, bitmap, std::clamp(quality, 1, 100)) && !sink.failed()) {
        if (writer.error.manager.msg_code == JERR_OUT_OF_MEMORY)
            throw OutOfMemory();
        throw PlatformError(ErrorKind::EncoderFailed, QString::fromLocal8Bit(writer.error.text));
    }
}
