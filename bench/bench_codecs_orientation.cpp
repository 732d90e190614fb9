// SPDX-License-Identifier: GPL-3.0-or-later
// What turning a photo upright costs when it opens, at 4000 x 3000:
// - TurnUpright: the loader's turn (turnUpright) of a decoded picture, one orientation a row,
//   beside a memcpy of its 32-bit pixels between two existing bitmaps (x_memcpy is the turn's
//   time over that copy's) and a memcpy into a freshly allocated bitmap (new_copy_x_memcpy, on
//   the same scale), all three in each iteration so they see the same load: a turn that swaps
//   the sides writes a new bitmap, so the second is its floor for one pass over the pixels;
// - OpenJpeg: TPicture::LoadFromFile of the photo as stored and with an EXIF orientation, one
//   after the other in each iteration.
#include "bench_pictures.h"
#include "bench_timing.h"
#include "exif_blocks.h"
#include "platform_orientation.h"
#include "platform_picture.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

using bench::secondsOf;

const bench::Size photoSize { 4000, 3000 };

const std::pair<const char*, PictureOrientation> orientations[] = {
    { "mirror_left_right", PictureOrientation::MirrorLeftRight },
    { "turn_180", PictureOrientation::Turn180 },
    { "mirror_top_bottom", PictureOrientation::MirrorTopBottom },
    { "transpose", PictureOrientation::Transpose },
    { "turn_clockwise", PictureOrientation::TurnClockwise },
    { "transverse", PictureOrientation::Transverse },
    { "turn_anticlockwise", PictureOrientation::TurnAnticlockwise },
};

// A memcpy of the picture into a bitmap made for it, as a turn that swaps the sides writes one.
void copyIntoNewBitmap(const TBitmap& from)
{
    TBitmap to;
    to.SetSize(from.Width(), from.Height());
    std::memcpy(to.ScanLine(0), from.ScanLine(0), from.ByteSize());
    benchmark::DoNotOptimize(to.ScanLine(0));
}

void BM_TurnUpright(benchmark::State& state, PictureOrientation orientation)
{
    DecodedPicture picture { bench::photoLike(photoSize) };
    const auto from = bench::pattern(photoSize);
    const auto to = bench::blankBitmap(photoSize);
    double turnTotal = 0, copyTotal = 0, newCopyTotal = 0;
    for (auto _ : state) {
        picture.orientation = orientation;
        turnTotal += secondsOf([&] { turnUpright(picture); });
        copyTotal += secondsOf(
            [&] { std::memcpy(to->ScanLine(0), from->ScanLine(0), photoSize.bytes()); });
        newCopyTotal += secondsOf([&] { copyIntoNewBitmap(*from); });
    }
    state.counters["x_memcpy"] = turnTotal / copyTotal;
    state.counters["new_copy_x_memcpy"] = newCopyTotal / copyTotal;
}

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

QString turnedJpeg(PictureOrientation orientation)
{
    const QString path = pathOf(QStringLiteral("turned_%1.jpg").arg(int(orientation)));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(jpegWithExif(plainJpeg(), exifWithOrientation(int(orientation))));
    return path;
}

void open(const QString& path)
{
    TPicture picture;
    picture.LoadFromFile(path);
    benchmark::DoNotOptimize(picture.Graphic().ScanLine(0));
}

void BM_OpenJpeg(benchmark::State& state, PictureOrientation orientation)
{
    plainJpeg();
    const QString plain = pathOf("plain.jpg");
    const QString turned = turnedJpeg(orientation);
    double storedTotal = 0, turnedTotal = 0;
    for (auto _ : state) {
        storedTotal += secondsOf([&] { open(plain); });
        turnedTotal += secondsOf([&] { open(turned); });
    }
    const double n = double(state.iterations());
    state.counters["as_stored_ms"] = storedTotal / n * 1000;
    state.counters["turned_ms"] = turnedTotal / n * 1000;
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& [name, orientation] : orientations)
        benchmark::RegisterBenchmark((std::string("TurnUpright/") + name + "_4000x3000").c_str(),
            BM_TurnUpright, orientation)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(20);
    for (const auto& [name, orientation] : orientations)
        benchmark::RegisterBenchmark(
            (std::string("OpenJpeg/") + name + "_4000x3000").c_str(), BM_OpenJpeg, orientation)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(8);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
