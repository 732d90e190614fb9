// SPDX-License-Identifier: GPL-3.0-or-later
// PNG writing. libpng writes the format (signature, IHDR, the chunk framing and CRCs, IEND);
// the image data is filtered and deflated here and handed to it as IDAT chunks.
//
// Each row gets the filter libpng would choose by default (the one whose bytes, read as signed,
// have the least absolute sum; ties to the earlier of None, Sub, Up, Average, Paeth), so the
// file keeps libpng's size. The filtered rows are cut into bands of about one megabyte, a cut
// that depends on the picture only, and each band is deflated by libdeflate on a worker thread.
// The bands' streams are joined into the one zlib stream PNG wants: every band but the last
// has its final-block flag cleared and ends on a byte boundary with an empty stored block. The
// file is therefore the same whatever the number of threads, and the save returns only once it
// is complete.
#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"
#include "platform_ordered_work.h"
#include "platform_png_messages.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <immintrin.h>

namespace {

constexpr std::size_t bandBytes = std::size_t(1) << 20;
constexpr int maxWorkers = 8;
// libdeflate's levels: 6 as a rule; 10, its near-optimal parse, for bands like camera grain,
// where the quick parse's short matches cost more than the literals they replace (zlib, as
// libpng sets it up, avoids them through its "filtered" strategy).
constexpr int quickLevel = 6;
constexpr int carefulLevel = 10;
constexpr std::size_t sampleBytes = 64 * 1024;
constexpr std::ptrdiff_t pad = 32; // zero bytes before each row buffer: the pixel left of x = 0

// --- filters --------------------------------------------------------------------------------

enum Filter : std::uint8_t { fNone, fSub, fUp, fAverage, fPaeth };
constexpr int filterCount = 5;

std::uint8_t paethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

// Filtered byte i of a row from the raw row and the row above (both with bytes before x = 0
// reading as zero, bpp 3).
std::uint8_t filtered(
    Filter f, const std::uint8_t* raw, const std::uint8_t* prior, std::ptrdiff_t i)
{
    const int x = raw[i], a = raw[i - 3], b = prior[i], c = prior[i - 3];
    switch (f) {
    case fNone:
        return std::uint8_t(x);
    case fSub:
        return std::uint8_t(x - a);
    case fUp:
        return std::uint8_t(x - b);
    case fAverage:
        return std::uint8_t(x - (a + b) / 2);
    case fPaeth:
        return std::uint8_t(x - paethPredictor(a, b, c));
    }
    return 0;
}

unsigned signedMagnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

// Bytes from..n of every filter into out[f], and their sums of signed magnitudes added to sums.
void filterTail(const std::uint8_t* raw, const std::uint8_t* prior, std::ptrdiff_t from,
    std::ptrdiff_t n, std::uint8_t* const* out, std::uint64_t* sums)
{
    for (int f = 0; f < filterCount; ++f)
        for (std::ptrdiff_t i = from; i < n; ++i) {
            out[f][i] = filtered(Filter(f), raw, prior, i);
            sums[f] += signedMagnitude(out[f][i]);
        }
}

[[gnu::target("avx2")]] __m256i sumOfMagnitudes(__m256i sum, __m256i bytes)
{
    return _mm256_add_epi64(sum, _mm256_sad_epu8(_mm256_abs_epi8(bytes), _mm256_setzero_si256()));
}

// The Paeth predictor in 16-bit lanes.
[[gnu::target("avx2")]] __m256i paeth16(__m256i a, __m256i b, __m256i c)
{
    const __m256i bc = _mm256_sub_epi16(b, c), ac = _mm256_sub_epi16(a, c);
    const __m256i pa = _mm256_abs_epi16(bc), pb = _mm256_abs_epi16(ac);
    const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(bc, ac));
    const __m256i notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
    const __m256i bOrC = _mm256_blendv_epi8(b, c, _mm256_cmpgt_epi16(pb, pc));
    return _mm256_blendv_epi8(a, bOrC, notA);
}

// The Paeth predictor of 32 bytes.
[[gnu::target("avx2")]] __m256i paeth32(__m256i a, __m256i b, __m256i c)
{
    const __m256i z = _mm256_setzero_si256();
    return _mm256_packus_epi16(
        paeth16(_mm256_unpacklo_epi8(a, z), _mm256_unpacklo_epi8(b, z), _mm256_unpacklo_epi8(c, z)),
        paeth16(
            _mm256_unpackhi_epi8(a, z), _mm256_unpackhi_epi8(b, z), _mm256_unpackhi_epi8(c, z)));
}

[[gnu::target("avx2")]] __m256i load32(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] void filterAvx2(const std::uint8_t* raw, const std::uint8_t* prior,
    std::ptrdiff_t n, std::uint8_t* const* out, std::uint64_t* sums)
{
    __m256i sum[filterCount];
    for (__m256i& s : sum)
        s = _mm256_setzero_si256();
    std::ptrdiff_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = load32(raw + i), a = load32(raw + i - 3);
        const __m256i b = load32(prior + i), c = load32(prior + i - 3);
        const __m256i floorAverage = _mm256_sub_epi8(
            _mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
        const __m256i f[filterCount] = { x, _mm256_sub_epi8(x, a), _mm256_sub_epi8(x, b),
            _mm256_sub_epi8(x, floorAverage), _mm256_sub_epi8(x, paeth32(a, b, c)) };
        for (int k = 0; k < filterCount; ++k) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[k] + i), f[k]);
            sum[k] = sumOfMagnitudes(sum[k], f[k]);
        }
    }
    for (int k = 0; k < filterCount; ++k) {
        alignas(32) std::uint64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum[k]);
        sums[k] = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    filterTail(raw, prior, i, n, out, sums);
}

// The filter libpng's default heuristic picks: the least sum, the earlier one on a tie.
int cheapest(const std::uint64_t* sums)
{
    int best = 0;
    for (int f = 1; f < filterCount; ++f)
        if (sums[f] < sums[best])
            best = f;
    return best;
}

// --- rows -----------------------------------------------------------------------------------

// Row y of the bitmap as PNG's R, G, B bytes.
void rgbRow(const TBitmap& bitmap, int y, std::uint8_t* out)
{
    const std::uint8_t* p = bitmap.ScanLine(y);
    const int step = bytesPerPixel(bitmap.PixelFormat());
    for (int x = 0; x < bitmap.Width(); ++x, p += step, out += 3) {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
    }
}

[[gnu::target("avx2")]] void rgbRowAvx2(const TBitmap& bitmap, int y, std::uint8_t* out)
{
    if (bitmap.PixelFormat() != pf32bit) {
        rgbRow(bitmap, y, out);
        return;
    }
    // Four B, G, R, X pixels become twelve bytes R, G, B; the store runs four bytes over, into
    // the buffer's slack.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const std::uint8_t* p = bitmap.ScanLine(y);
    int x = 0;
    for (; x + 4 <= bitmap.Width(); x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x),
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * x)), order));
    for (; x < bitmap.Width(); ++x) {
        out[3 * x] = p[4 * x + 2];
        out[3 * x + 1] = p[4 * x + 1];
        out[3 * x + 2] = p[4 * x];
    }
}

const bool haveAvx2 = __builtin_cpu_supports("avx2");

// Zero-padded buffers for one row and its five filterings.
struct RowBuffers {
    explicit RowBuffers(std::ptrdiff_t n)
        : rowBytes(n)
    {
        for (auto& b : storage)
            b.assign(std::size_t(n + 2 * pad), 0);
        for (int f = 0; f < filterCount; ++f)
            out[f] = storage[2 + f].data() + pad;
    }
    std::uint8_t* raw() { return storage[current].data() + pad; }
    std::uint8_t* prior() { return storage[1 - current].data() + pad; }
    void next() { current = 1 - current; }

    std::ptrdiff_t rowBytes;
    std::vector<std::uint8_t> storage[2 + filterCount];
    std::uint8_t* out[filterCount];
    int current = 0;
};

// Appends filter byte and filtered bytes of row y (with the row above in buffers.prior()).
void filterRowInto(const TBitmap& bitmap, int y, RowBuffers& buffers, std::uint8_t* dest)
{
    std::uint64_t sums[filterCount] = {};
    if (haveAvx2) {
        rgbRowAvx2(bitmap, y, buffers.raw());
        filterAvx2(buffers.raw(), buffers.prior(), buffers.rowBytes, buffers.out, sums);
    } else {
        rgbRow(bitmap, y, buffers.raw());
        filterTail(buffers.raw(), buffers.prior(), 0, buffers.rowBytes, buffers.out, sums);
    }
    const int f = cheapest(sums);
    dest[0] = std::uint8_t(f);
    std::memcpy(dest + 1, buffers.out[f], std::size_t(buffers.rowBytes));
    buffers.next();
}

// --- bands ----------------------------------------------------------------------------------

struct Band {
    int firstRow = 0;
    int rows = 0;
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::size_t filteredBytes = 0;
};

std::vector<Band> cutIntoBands(const TBitmap& bitmap)
{
    const std::size_t rowBytes = std::size_t(bitmap.Width()) * 3 + 1;
    const int rowsPerBand = int(std::max<std::size_t>(1, bandBytes / rowBytes));
    std::vector<Band> bands;
    for (int y = 0; y < bitmap.Height(); y += rowsPerBand) {
        Band band;
        band.firstRow = y;
        band.rows = std::min(rowsPerBand, bitmap.Height() - y);
        bands.push_back(std::move(band));
    }
    return bands;
}

// A complete raw deflate stream made to go on: its last block loses the final flag and an empty
// stored block (three zero header bits, zero padding, length 0 and its complement) ends it on a
// byte boundary. zlib's inflate, stopping at each block boundary, finds the last block's header.
bool continueStream(std::vector<std::uint8_t>& stream)
{
    z_stream z {};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    std::vector<std::uint8_t> scratch(64 * 1024);
    z.next_in = stream.data();
    z.avail_in = uInt(stream.size());
    std::size_t headerByte = 0;
    unsigned headerBit = 1; // the first block's header starts the stream
    unsigned unusedAtEnd = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = scratch.data();
        z.avail_out = uInt(scratch.size());
        result = inflate(&z, Z_BLOCK);
        if (result != Z_OK || !(z.data_type & 128))
            continue;
        // At a block's end; the next bits start the next block's header, unless the block was
        // the last one (64), whose end is the stream's.
        const unsigned unused = unsigned(z.data_type & 7);
        if (z.data_type & 64) {
            unusedAtEnd = unused;
            continue;
        }
        const std::size_t used = std::size_t(z.next_in - stream.data());
        headerByte = unused ? used - 1 : used;
        headerBit = unused ? 0x100u >> unused : 1u;
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END || z.avail_in != 0)
        return false;
    stream[headerByte] &= std::uint8_t(~headerBit);
    stream.back() &= std::uint8_t(0xFFu >> unusedAtEnd);
    if (unusedAtEnd < 3)
        stream.push_back(0);
    for (std::uint8_t b : { 0x00, 0x00, 0xFF, 0xFF })
        stream.push_back(b);
    return true;
}

class Compressor {
public:
    explicit Compressor(int level)
        : c(libdeflate_alloc_compressor(level))
    {
        if (!c)
            throw std::bad_alloc();
    }
    ~Compressor() { libdeflate_free_compressor(c); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    void deflate(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& out)
    {
        out.resize(libdeflate_deflate_compress_bound(c, n));
        out.resize(libdeflate_deflate_compress(c, in, n, out.data(), out.size()));
        if (out.empty())
            throw std::bad_alloc(); // only a bound too small would do this
    }

private:
    libdeflate_compressor* c;
};

// A worker's compressors, the careful one made when first needed.
struct Compressors {
    Compressor quick { quickLevel };
    std::unique_ptr<Compressor> careful;
    std::vector<std::uint8_t> sample;
};

// The bytes an ideal code of each byte on its own would take (order-0 entropy).
double entropyBytes(const std::uint8_t* data, std::size_t n)
{
    std::size_t counts[256] = {};
    for (std::size_t i = 0; i < n; ++i)
        ++counts[data[i]];
    double bits = 0;
    for (std::size_t c : counts)
        if (c)
            bits += double(c) * std::log2(double(n) / double(c));
    return bits / 8;
}

// The careful level where the quick parse, tried on the band's start, does worse than coding
// each byte on its own would.
bool wantsCarefulParse(const std::vector<std::uint8_t>& band, Compressors& compressors)
{
    const std::size_t n = std::min(band.size(), sampleBytes);
    compressors.quick.deflate(band.data(), n, compressors.sample);
    return double(compressors.sample.size()) > entropyBytes(band.data(), n);
}

void compressBand(const TBitmap& bitmap, Band& band, bool last, Compressors& compressors)
{
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(bitmap.Width()) * 3;
    RowBuffers buffers(rowBytes);
    if (band.firstRow > 0) {
        rgbRow(bitmap, band.firstRow - 1, buffers.raw());
        buffers.next();
    }
    std::vector<std::uint8_t> filteredRows(std::size_t(band.rows) * std::size_t(rowBytes + 1));
    for (int r = 0; r < band.rows; ++r)
        filterRowInto(bitmap, band.firstRow + r, buffers,
            filteredRows.data() + std::size_t(r) * std::size_t(rowBytes + 1));
    band.filteredBytes = filteredRows.size();
    band.adler = std::uint32_t(libdeflate_adler32(1, filteredRows.data(), filteredRows.size()));
    Compressor* compressor = &compressors.quick;
    if (wantsCarefulParse(filteredRows, compressors)) {
        if (!compressors.careful)
            compressors.careful = std::make_unique<Compressor>(carefulLevel);
        compressor = compressors.careful.get();
    }
    compressor->deflate(filteredRows.data(), filteredRows.size(), band.deflated);
    if (!last && !continueStream(band.deflated))
        throw std::bad_alloc();
}

// Deflates every band on worker threads and hands each, in order, to write as soon as it and
// those before it are done. Returns false when memory ran out or write returned false.
template <class Write>
bool deflateBands(const TBitmap& bitmap, std::vector<Band>& bands, Write write)
{
    std::vector<std::unique_ptr<Compressors>> compressors(
        std::size_t(threadsFor(maxWorkers, bands.size())));
    const auto make = [&](std::size_t i, int worker) {
        auto& mine = compressors[std::size_t(worker)];
        if (!mine)
            mine = std::make_unique<Compressors>();
        compressBand(bitmap, bands[i], i + 1 == bands.size(), *mine);
    };
    const auto use = [&](std::size_t i) {
        const bool ok = write(bands[i], i == 0, i + 1 == bands.size());
        std::vector<std::uint8_t>().swap(bands[i].deflated);
        return ok;
    };
    return orderedWork(bands.size(), 2 * compressors.size(), maxWorkers, make, use);
}

// --- libpng ---------------------------------------------------------------------------------

struct PngWriter {
    PngMessage error;
    png_structp png = nullptr;
    png_infop info = nullptr;
    FileSink& sink;

    explicit PngWriter(FileSink& out)
        : sink(out)
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
        if (png)
            info = png_create_info_struct(png);
        if (!png || !info)
            throw OutOfMemory();
    }
    ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
};

void writePngBytes(png_structp png, png_bytep data, std::size_t count)
{
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    writer->sink.write(data, count);
    if (writer->sink.failed())
        png_error(png, "Write failed");
}

void flushPng(png_structp) { }

bool writeHeader(PngWriter& writer, const TBitmap& bitmap)
{
    if (setjmp(png_jmpbuf(writer.png)))
        return false;
    png_set_write_fn(writer.png, &writer, writePngBytes, flushPng);
    png_set_IHDR(writer.png, writer.info, png_uint_32(bitmap.Width()), png_uint_32(bitmap.Height()),
        8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    return true;
}

// One IDAT chunk holding head, body and tail, one after the other.
bool writeIdat(PngWriter& writer, const std::uint8_t* head, std::size_t headBytes,
    const std::uint8_t* body, std::size_t bodyBytes, const std::uint8_t* tail,
    std::size_t tailBytes)
{
    if (setjmp(png_jmpbuf(writer.png)))
        return false;
    png_write_chunk_start(writer.png, reinterpret_cast<png_const_bytep>("IDAT"),
        png_uint_32(headBytes + bodyBytes + tailBytes));
    png_write_chunk_data(writer.png, head, headBytes);
    png_write_chunk_data(writer.png, body, bodyBytes);
    png_write_chunk_data(writer.png, tail, tailBytes);
    png_write_chunk_end(writer.png);
    return true;
}

bool writeEnd(PngWriter& writer)
{
    if (setjmp(png_jmpbuf(writer.png)))
        return false;
    png_write_chunk(writer.png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    return true;
}

} // namespace

void encodePng(const TBitmap& bitmap, FileSink& sink)
{
    checkEncodable(bitmap);
    PngWriter writer(sink);
    const auto libpngFailed = [&] {
        if (!sink.failed())
            throw PlatformError(ErrorKind::EncoderFailed, QString::fromUtf8(writer.error.text));
    };
    if (!writeHeader(writer, bitmap))
        return libpngFailed();
    std::vector<Band> bands = cutIntoBands(bitmap);
    std::uint32_t adler = 1;
    const std::uint8_t zlibHeader[2] = { 0x78, 0x9C }; // deflate, 32 KiB window, default level
    bool libpngOk = true;
    const auto write = [&](const Band& band, bool first, bool last) {
        reportProgress(std::uint64_t(band.firstRow + band.rows), std::uint64_t(bitmap.Height()));
        adler = std::uint32_t(adler32_combine(adler, band.adler, z_off_t(band.filteredBytes)));
        const std::uint8_t trailer[4] = { std::uint8_t(adler >> 24), std::uint8_t(adler >> 16),
            std::uint8_t(adler >> 8), std::uint8_t(adler) };
        libpngOk = writeIdat(writer, zlibHeader, first ? 2 : 0, band.deflated.data(),
            band.deflated.size(), trailer, last ? 4 : 0);
        return libpngOk;
    };
    if (!deflateBands(bitmap, bands, write)) {
        if (!libpngOk)
            return libpngFailed();
        throw OutOfMemory();
    }
    if (!writeEnd(writer))
        libpngFailed();
}
