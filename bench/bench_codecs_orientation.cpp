// What turning a photo upright costs when it opens: a 4000 x 3000 JPEG opened through
// TPicture::LoadFromFile as stored and with an EXIF orientation, interleaved so both see the same
// load. turn_x_memcpy is the difference as a multiple of a memcpy of the picture's 32-bit pixels
// between two existing bitmaps, new_copy_x_memcpy what a memcpy into a freshly allocated bitmap
// costs on the same scale: a turn that swaps the sides writes a new bitmap, so that is its floor
// for one pass over the pixels.
#include "bench_pictures.h"
#include "bench_timing.h"
#include "exif_blocks.h"
#include "platform_picture.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

using bench::secondsOf;

const bench::Size photoSize { 4000, 3000 };

const QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString pathOf(const QString& name) { return folder().filePath(name); }

// The photo saved once by our JPEG writer; the turned files add only their EXIF segment.
const QByteArray& plainJpeg()
{
    static const QByteArray bytes = [] {
        const auto photo = bench::photoLike(photoSize);
        TJPEGImage jpeg;
        jpeg.CompressionQuality = 92;
        jpeg.Assign(*photo);
        jpeg.SaveToFile(pathOf("plain.jpg"));
        QFile file(pathOf("plain.jpg"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    return bytes;
}

QString turnedJpeg(int orientation)
{
    const QString path = pathOf(QStringLiteral("turned_%1.jpg").arg(orientation));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(jpegWithExif(plainJpeg(), exifWithOrientation(orientation)));
    return path;
}

void open(const QString& path)
{
    TPicture picture;
    picture.LoadFromFile(path);
    benchmark::DoNotOptimize(picture.Graphic().ScanLine(0));
}

double memcpyIntoNewBitmapSeconds(const TBitmap& from)
{
    double total = 0;
    const int runs = 10;
    for (int i = 0; i < runs; ++i)
        total += secondsOf([&] {
            TBitmap to;
            to.SetSize(from.Width(), from.Height());
            std::memcpy(to.ScanLine(0), from.ScanLine(0), from.ByteSize());
            benchmark::DoNotOptimize(to.ScanLine(0));
        });
    return total / runs;
}

void BM_OpenTurned(benchmark::State& state, int orientation)
{
    const QString plain = pathOf("plain.jpg");
    plainJpeg();
    const QString turned = turnedJpeg(orientation);
    double storedTotal = 0, turnedTotal = 0;
    for (auto _ : state) {
        storedTotal += secondsOf([&] { open(plain); });
        turnedTotal += secondsOf([&] { open(turned); });
    }
    const double n = double(state.iterations());
    const auto from = bench::pattern(photoSize);
    const auto to = bench::blankBitmap(photoSize);
    const double memcpySeconds
        = bench::meanMemcpySeconds(to->ScanLine(0), from->ScanLine(0), photoSize.bytes());
    state.counters["as_stored_ms"] = storedTotal / n * 1000;
    state.counters["turned_ms"] = turnedTotal / n * 1000;
    state.counters["turn_x_memcpy"] = (turnedTotal - storedTotal) / n / memcpySeconds;
    state.counters["new_copy_x_memcpy"] = memcpyIntoNewBitmapSeconds(*from) / memcpySeconds;
}

} // namespace

int main(int argc, char** argv)
{
    const std::pair<const char*, int> orientations[] = {
        { "mirror_left_right", 2 },
        { "turn_180", 3 },
        { "mirror_top_bottom", 4 },
        { "transpose", 5 },
        { "turn_clockwise", 6 },
        { "transverse", 7 },
        { "turn_anticlockwise", 8 },
    };
    for (const auto& [name, orientation] : orientations)
        benchmark::RegisterBenchmark((std::string("OpenJpegTurned/") + name + "_4000x3000").c_str(),
            BM_OpenTurned, orientation)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(8);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
