// Saving and opening pictures, each beside the bare codec library doing the same job in the same
// run, interleaved so both see the same load on the machine:
// - saves of a 4000 x 3000 photo-like and drawing-like picture: ours (TPngImage, TJPEGImage at
//   quality 92, TGIFImage: a temporary file, one fsync, the rename) against libpng with its
//   defaults, libjpeg at quality 92 and giflib's median cut (GifQuantizeBuffer), each writing
//   the file and syncing it once. x_bare is our time divided by the library's, size_ratio our
//   file's bytes divided by its; the GIF rows add each file's mean colour error (the mean
//   difference per channel from the picture, decoded back by giflib);
// - a GIF save of the drawing, whose colours all fit in the palette: ours against giflib writing
//   the same palette and the same colour indices, prepared before the clock starts;
// - opening the 4000 x 3000 photo and drawing as PNG, and a 16000 x 16000 PNG and JPEG: ours
//   (TPicture::LoadFromFile) against the library decoding into 32-bit rows; peak_MB is the peak
//   resident memory of a fresh process doing only that open, less what the same process holds
//   without it.
#include "bench_pictures.h"
#include "bench_timing.h"
#include "platform_picture.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using bench::secondsOf;
using bench::Size;

const QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vodra-bench-XXXXXX"));
    return dir;
}

std::string pathOf(const char* name)
{
    return folder().filePath(QString::fromUtf8(name)).toStdString();
}

long fileBytes(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

void syncAndClose(FILE* f)
{
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
}

// --- the bare libraries ---------------------------------------------------------------------

// libpng's defaults: every filter tried per row, zlib level 6. No C++ object lives here, for
// the longjmp.
bool libpngSave(const TBitmap& bmp, const char* path, int level)
{
    FILE* f = std::fopen(path, "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    if (level >= 0)
        png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(bmp.Width()), png_uint_32(bmp.Height()), 8,
        PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < bmp.Height(); ++y)
        png_write_row(png, const_cast<png_bytep>(bmp.ScanLine(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    syncAndClose(f);
    return true;
}

bool libpngOpen(const char* path, TBitmap& out)
{
    FILE* f = std::fopen(path, "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    out.SetSize(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
    for (int y = 0; y < out.Height(); ++y)
        png_read_row(png, out.ScanLine(y), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

void libjpegSave(const TBitmap& bmp, const char* path)
{
    FILE* f = std::fopen(path, "wb");
    jpeg_compress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = JDIMENSION(bmp.Width());
    info.image_height = JDIMENSION(bmp.Height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bmp.ScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    syncAndClose(f);
}

void libjpegOpen(const char* path, TBitmap& out)
{
    FILE* f = std::fopen(path, "rb");
    jpeg_decompress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    out.SetSize(int(info.output_width), int(info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.ScanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
}

int writeToFile(GifFileType* gif, const GifByteType* data, int count)
{
    return int(std::fwrite(data, 1, std::size_t(count), static_cast<FILE*>(gif->UserData)));
}

// giflib's own reduction: the picture split into red, green and blue planes, GifQuantizeBuffer's
// median cut to 256 colours, then the file.
void giflibSave(const TBitmap& bmp, const char* path)
{
    const std::size_t n = std::size_t(bmp.Width()) * std::size_t(bmp.Height());
    std::vector<GifByteType> r(n), g(n), b(n), indices(n);
    for (int y = 0; y < bmp.Height(); ++y) {
        const std::uint8_t* p = bmp.ScanLine(y);
        const std::size_t at = std::size_t(y) * std::size_t(bmp.Width());
        for (int x = 0; x < bmp.Width(); ++x, p += 4) {
            b[at + x] = p[0];
            g[at + x] = p[1];
            r[at + x] = p[2];
        }
    }
    int colours = 256;
    std::vector<GifColorType> palette(256);
    GifQuantizeBuffer(unsigned(bmp.Width()), unsigned(bmp.Height()), &colours, r.data(), g.data(),
        b.data(), indices.data(), palette.data());
    FILE* f = std::fopen(path, "wb");
    int error = 0;
    GifFileType* gif = EGifOpen(f, writeToFile, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    EGifPutScreenDesc(gif, bmp.Width(), bmp.Height(), 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, bmp.Width(), bmp.Height(), false, nullptr);
    for (int y = 0; y < bmp.Height(); ++y)
        EGifPutLine(gif, indices.data() + std::size_t(y) * std::size_t(bmp.Width()), bmp.Width());
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    syncAndClose(f);
}

// A picture's distinct colours in the order they first appear, and every pixel's index among
// them: what a GIF of a picture with at most 256 colours holds.
struct IndexedPicture {
    std::vector<GifColorType> palette;
    std::vector<GifByteType> indices;
};

IndexedPicture indexed(const TBitmap& bmp)
{
    IndexedPicture out;
    std::unordered_map<std::uint32_t, GifByteType> index;
    out.indices.reserve(std::size_t(bmp.Width()) * std::size_t(bmp.Height()));
    for (int y = 0; y < bmp.Height(); ++y) {
        const std::uint8_t* p = bmp.ScanLine(y);
        for (int x = 0; x < bmp.Width(); ++x, p += 4) {
            const std::uint32_t rgb = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            const auto [at, added] = index.try_emplace(rgb, GifByteType(out.palette.size()));
            if (added)
                out.palette.push_back(GifColorType { p[2], p[1], p[0] });
            out.indices.push_back(at->second);
        }
    }
    return out;
}

// giflib writing a palette and indices given to it, as the picture's size of colour table.
void giflibSaveIndexed(const IndexedPicture& picture, int width, int height, const char* path)
{
    const int bits = std::max(1, GifBitSize(int(picture.palette.size())));
    std::vector<GifColorType> table(std::size_t(1) << bits, GifColorType { 0, 0, 0 });
    std::copy(picture.palette.begin(), picture.palette.end(), table.begin());
    FILE* f = std::fopen(path, "wb");
    int error = 0;
    GifFileType* gif = EGifOpen(f, writeToFile, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(int(table.size()), table.data());
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    for (int y = 0; y < height; ++y)
        EGifPutLine(
            gif, const_cast<GifByteType*>(picture.indices.data()) + std::size_t(y) * width, width);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    syncAndClose(f);
}

// Mean difference per channel between the picture and a GIF file's first image.
double gifColourError(const TBitmap& bmp, const std::string& path)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1)
        return -1;
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map
        = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    double total = 0;
    for (int y = 0; y < bmp.Height(); ++y) {
        const std::uint8_t* p = bmp.ScanLine(y);
        for (int x = 0; x < bmp.Width(); ++x, p += 4) {
            const GifColorType& c = map->Colors[image.RasterBits[std::size_t(y) * bmp.Width() + x]];
            total += std::abs(p[2] - c.Red) + std::abs(p[1] - c.Green) + std::abs(p[0] - c.Blue);
        }
    }
    DGifCloseFile(gif, &error);
    return total / (3.0 * bmp.Width() * bmp.Height());
}

// --- ours -----------------------------------------------------------------------------------

template <class Encoder> void oursSave(const TBitmap& bmp, const std::string& path)
{
    Encoder encoder;
    if constexpr (std::is_same_v<Encoder, TJPEGImage>)
        encoder.CompressionQuality = 92;
    encoder.Assign(bmp);
    encoder.SaveToFile(QString::fromStdString(path));
}

// --- saves ----------------------------------------------------------------------------------

const TBitmap& picture(bool photo)
{
    static const auto photoPicture = bench::photoLike({ 4000, 3000 });
    static const auto drawingPicture = bench::drawingLike({ 4000, 3000 });
    return photo ? *photoPicture : *drawingPicture;
}

void versus(benchmark::State& state, const std::function<void()>& ours,
    const std::function<void()>& bare, const std::string& oursPath, const std::string& barePath)
{
    double oursTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        oursTotal += secondsOf(ours);
        bareTotal += secondsOf(bare);
    }
    const double n = double(state.iterations());
    state.counters["ours_s"] = oursTotal / n;
    state.counters["bare_s"] = bareTotal / n;
    state.counters["x_bare"] = oursTotal / bareTotal;
    state.counters["size_ratio"] = double(fileBytes(oursPath)) / double(fileBytes(barePath));
}

void BM_SavePng(benchmark::State& state, bool photo)
{
    const TBitmap& bmp = picture(photo);
    const std::string ours = pathOf("ours.png"), bare = pathOf("libpng.png");
    versus(
        state, [&] { oursSave<TPngImage>(bmp, ours); }, [&] { libpngSave(bmp, bare.c_str(), -1); },
        ours, bare);
}

void BM_SaveJpeg(benchmark::State& state, bool photo)
{
    const TBitmap& bmp = picture(photo);
    const std::string ours = pathOf("ours.jpg"), bare = pathOf("libjpeg.jpg");
    versus(
        state, [&] { oursSave<TJPEGImage>(bmp, ours); }, [&] { libjpegSave(bmp, bare.c_str()); },
        ours, bare);
}

void BM_SaveGif(benchmark::State& state, bool photo)
{
    const TBitmap& bmp = picture(photo);
    const std::string ours = pathOf("ours.gif"), bare = pathOf("giflib.gif");
    versus(
        state, [&] { oursSave<TGIFImage>(bmp, ours); }, [&] { giflibSave(bmp, bare.c_str()); },
        ours, bare);
    state.counters["ours_error"] = gifColourError(bmp, ours);
    state.counters["bare_error"] = gifColourError(bmp, bare);
}

void BM_SaveGifExact(benchmark::State& state)
{
    const TBitmap& bmp = picture(false);
    static const IndexedPicture colours = indexed(bmp);
    if (colours.palette.size() > 256) {
        state.SkipWithError("the drawing has more than 256 colours");
        return;
    }
    const std::string ours = pathOf("ours_exact.gif"), bare = pathOf("giflib_exact.gif");
    versus(
        state, [&] { oursSave<TGIFImage>(bmp, ours); },
        [&] { giflibSaveIndexed(colours, bmp.Width(), bmp.Height(), bare.c_str()); }, ours, bare);
    state.counters["colours"] = double(colours.palette.size());
    state.counters["ours_error"] = gifColourError(bmp, ours);
}

// --- opening -------------------------------------------------------------------------------

// The 4000 x 3000 pictures as PNG files written once per run by libpng with its defaults, so
// that every build opens the same bytes.
const std::string& pngFile(bool photo)
{
    static const std::string photoPath = pathOf("photo.png"), drawingPath = pathOf("drawing.png");
    const std::string& path = photo ? photoPath : drawingPath;
    if (fileBytes(path) == 0)
        libpngSave(picture(photo), path.c_str(), -1);
    return path;
}

// The large files, written once per run from one picture by the bare libraries (PNG at zlib
// level 1, to keep the set-up short; JPEG at quality 92), so that every build opens the same bytes.
const std::string& largeFile(bool png)
{
    static const std::string pngPath = pathOf("large.png"), jpegPath = pathOf("large.jpg");
    static const bool written = [] {
        const auto bmp = bench::photoLike({ 16000, 16000 });
        return libpngSave(*bmp, pngPath.c_str(), 1) && (libjpegSave(*bmp, jpegPath.c_str()), true);
    }();
    benchmark::DoNotOptimize(written);
    return png ? pngPath : jpegPath;
}

// The peak resident kilobytes of this process so far (VmHWM), 0 when the system does not say.
long peakKilobytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld", &kilobytes) == 1)
            break;
    std::fclose(status);
    return kilobytes;
}

// What a child process asked to open one file does; it then prints its peak resident
// kilobytes and exits.
int openInChild(const std::string& who, const std::string& path)
{
    if (who == "ours") {
        TPicture picture;
        picture.LoadFromFile(QString::fromStdString(path));
        benchmark::DoNotOptimize(picture.Graphic().ScanLine(0));
    } else if (who == "libpng" || who == "libjpeg") {
        TBitmap bmp;
        if (who == "libpng")
            libpngOpen(path.c_str(), bmp);
        else
            libjpegOpen(path.c_str(), bmp);
        benchmark::DoNotOptimize(bmp.ScanLine(0));
    }
    return 0;
}

// Peak resident megabytes of this program started afresh to open path with `who` ("none": start
// and stop), as the child itself reports it: the rusage of a child started by posix_spawn also
// counts the parent's memory it shared until its exec.
double childPeakMegabytes(const std::string& who, const std::string& path)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    int out[2];
    if (n <= 0 || pipe(out) != 0)
        return -1;
    self[n] = 0;
    std::string option = "--open-in-child=" + who + ":" + path;
    char* argv[] = { self, option.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, self, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char text[64] = {};
    const ssize_t got = started ? read(out[0], text, sizeof text - 1) : -1;
    close(out[0]);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status))
        return -1;
    return got > 0 ? std::atof(text) / 1024 : -1;
}

// Ours and the bare library opening one file, interleaved, then the peak memory of each in a
// process of its own beside the file's size and the picture's 32-bit pixels.
void openVersus(benchmark::State& state, const std::string& path, const char* bare, Size size)
{
    double oursTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        oursTotal += secondsOf([&] { openInChild("ours", path); });
        bareTotal += secondsOf([&] { openInChild(bare, path); });
    }
    const double n = double(state.iterations());
    state.counters["ours_s"] = oursTotal / n;
    state.counters["bare_s"] = bareTotal / n;
    state.counters["x_bare"] = oursTotal / bareTotal;
    const double base = childPeakMegabytes("none", path);
    state.counters["peak_MB"] = childPeakMegabytes("ours", path) - base;
    state.counters["bare_peak_MB"] = childPeakMegabytes(bare, path) - base;
    state.counters["file_MB"] = double(fileBytes(path)) / (1 << 20);
    state.counters["picture_MB"] = double(size.bytes()) / (1 << 20);
}

void BM_OpenPng(benchmark::State& state, bool photo)
{
    openVersus(state, pngFile(photo), "libpng", { 4000, 3000 });
}

void BM_Open16000(benchmark::State& state, bool png)
{
    openVersus(state, largeFile(png), png ? "libpng" : "libjpeg", { 16000, 16000 });
}

void registerAll()
{
    const auto add = [](const char* name, auto body, bool which, int iterations) {
        benchmark::RegisterBenchmark(name, body, which)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations);
    };
    add("SavePng/photo_4000x3000", BM_SavePng, true, 2);
    add("SavePng/drawing_4000x3000", BM_SavePng, false, 3);
    add("SaveJpeg_q92/photo_4000x3000", BM_SaveJpeg, true, 5);
    add("SaveGif/photo_4000x3000", BM_SaveGif, true, 3);
    benchmark::RegisterBenchmark("SaveGif_exact/drawing_4000x3000", BM_SaveGifExact)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    add("Open/png_photo_4000x3000", BM_OpenPng, true, 5);
    add("Open/png_drawing_4000x3000", BM_OpenPng, false, 5);
    add("Open/png_16000x16000", BM_Open16000, true, 1);
    add("Open/jpeg_16000x16000", BM_Open16000, false, 1);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string childOption = "--open-in-child=";
    if (argc == 2 && std::strncmp(argv[1], childOption.c_str(), childOption.size()) == 0) {
        const std::string request = argv[1] + childOption.size();
        const std::size_t colon = request.find(':');
        const int result = openInChild(request.substr(0, colon), request.substr(colon + 1));
        std::printf("%ld\n", peakKilobytes());
        return result;
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
