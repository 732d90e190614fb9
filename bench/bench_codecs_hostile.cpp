// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the files that cost the most per pixel they declare: tiny files that rightly fill a
// huge picture (a BMP's end-of-bitmap mark, a GIF frame of one pixel on the largest screen), LZW
// data of nothing but clear codes, and huge claims refused before any pixel (or claimed chunk)
// is allocated. Each runs through TPicture::LoadFromFile; ns_per_pixel is the time per declared
// pixel, x_memcpy the time as a multiple of a memcpy of the picture's 32-bit pixels between two
// existing bitmaps.
#include "bench_timing.h"
#include "platform_picture.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <string>

namespace {

using bench::Clock;
using bench::secondsSince;

void put(QByteArray& b, std::uint32_t v, int bytes, bool bigEndian = false)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char(v >> (8 * (bigEndian ? bytes - 1 - i : i))));
}

// An 8-bit run-length BMP of two colours with the given stream.
QByteArray rleBmp(int width, int height, const QByteArray& stream)
{
    QByteArray b("BM");
    put(b, std::uint32_t(62 + stream.size()), 4);
    put(b, 0, 4);
    put(b, 62, 4);
    for (std::uint32_t v : { 40u, std::uint32_t(width), std::uint32_t(height) })
        put(b, v, 4);
    put(b, 1, 2);
    put(b, 8, 2);
    for (std::uint32_t v :
        { 1u, std::uint32_t(stream.size()), 0u, 0u, 2u, 0u, 0x000000u, 0xFFFFFFu })
        put(b, v, 4);
    return b + stream;
}

// A GIF89a screen with a two-colour table and one frame of the given size and LZW data (code
// size 2: clear 4, end 5, codes 3 bits wide at first).
QByteArray gif(
    int screenWidth, int screenHeight, int frameWidth, int frameHeight, const QByteArray& lzw)
{
    QByteArray b("GIF89a");
    put(b, std::uint32_t(screenWidth), 2);
    put(b, std::uint32_t(screenHeight), 2);
    b += QByteArray("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF,", 10);
    put(b, 0, 4);
    put(b, std::uint32_t(frameWidth), 2);
    put(b, std::uint32_t(frameHeight), 2);
    b += QByteArray("\x00\x02", 2);
    for (qsizetype at = 0; at < lzw.size(); at += 255) {
        const QByteArray block = lzw.mid(at, 255);
        b.append(char(block.size()));
        b += block;
    }
    return b + QByteArray("\x00;", 2);
}

// 3-bit codes packed least significant bit first.
QByteArray codes(const std::vector<int>& values)
{
    QByteArray b;
    std::uint32_t bits = 0;
    int count = 0;
    for (int v : values) {
        bits |= std::uint32_t(v) << count;
        count += 3;
        while (count >= 8) {
            b.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        b.append(char(bits));
    return b;
}

struct Hostile {
    const char* name;
    std::int64_t width;
    std::int64_t height;
    std::function<QByteArray()> file;
    const char* extension;
};

const Hostile hostileFiles[] = {
    { "bmp_rle8_end_of_bitmap_16000x16000", 16000, 16000,
        [] { return rleBmp(16000, 16000, QByteArray("\x00\x01", 2)); }, ".bmp" },
    { "bmp_rle8_end_of_bitmap_65535x3900", 65535, 3900,
        [] { return rleBmp(65535, 3900, QByteArray("\x00\x01", 2)); }, ".bmp" },
    { "bmp_rle8_a_delta_per_pixel_16000x16000", 16000, 16000,
        [] {
            QByteArray stream;
            for (int i = 0; i < 1000; ++i)
                stream
                    += QByteArray("\x01\x01\x00\x02\x01\x01", 6); // a pixel, then one right, one up
            return rleBmp(16000, 16000, stream + QByteArray("\x00\x01", 2));
        },
        ".bmp" },
    { "gif_one_pixel_frame_on_65535x3900_screen", 65535, 3900,
        [] {
            return gif(65535, 3900, 1, 1, codes({ 4, 1, 5 }));
        },
        ".gif" },
    { "gif_6KB_of_clear_codes_16000x16000", 16000, 16000,
        [] { return gif(16000, 16000, 16000, 16000, codes(std::vector<int>(16000, 4))); }, ".gif" },
    { "bmp_200000000x1_refused", 200000000, 1,
        [] { return rleBmp(200000000, 1, QByteArray("\x00\x01", 2)); }, ".bmp" },
    // 57 bytes: a 1 x 1 picture and a text chunk claiming 1 GiB; the size is the claim's.
    { "png_text_chunk_claiming_1_GiB_refused", 16384, 16384,
        [] {
            return QByteArray(
                       "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0\x90wS\xde"
                       "\x40\0\0\0tEXt",
                       41)
                + QByteArray(16, '\0');
        },
        ".png" },
};

// The seconds of a memcpy of `bytes` between two bitmaps already in memory.
double memcpySeconds(std::size_t bytes)
{
    TBitmap from, to;
    from.SetSize(int(bytes / 4 / 16000), 16000);
    to.SetSize(int(bytes / 4 / 16000), 16000);
    return bench::meanMemcpySeconds(to.ScanLine(0), from.ScanLine(0), from.ByteSize());
}

void registerHostile(const Hostile& h, const QString& folder)
{
    const QString path = folder + '/' + h.name + h.extension;
    QFile file(path);
    const QByteArray bytes = h.file();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    const std::int64_t pixels = h.width * h.height;
    benchmark::RegisterBenchmark(h.name,
        [path, pixels, size = bytes.size()](benchmark::State& state) {
            const std::size_t pictureBytes
                = std::size_t(std::min<std::int64_t>(pixels, maxPicturePixels)) * 4;
            double total = 0;
            for (auto _ : state) {
                const auto start = Clock::now();
                TPicture picture;
                try {
                    picture.LoadFromFile(path);
                } catch (const PlatformError&) {
                }
                benchmark::DoNotOptimize(picture.Width());
                total += secondsSince(start);
            }
            const double seconds = total / double(state.iterations());
            state.counters["file_bytes"] = double(size);
            state.counters["ns_per_pixel"] = seconds * 1e9 / double(pixels);
            state.counters["x_memcpy"] = seconds / memcpySeconds(pictureBytes);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    for (const Hostile& h : hostileFiles)
        registerHostile(h, folder.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
