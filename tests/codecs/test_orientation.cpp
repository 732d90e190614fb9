// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures open upright: the orientation a JPEG's EXIF segment or a PNG's eXIf chunk records,
// all eight values, is applied once by TPicture, damaged or unknown ones open as stored, and what
// is saved from an upright picture opens the same again.
#include "codec_support.h"
#include "exif_blocks.h"
#include "png_files.h"

#include <QTemporaryDir>

#include <string>

namespace {

class CodecOrientation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Odd, unequal sides, so a turn that swaps them or is off by one shows.
        saveWithOurs(*noiseBitmap(13, 7), path("plain.jpg"));
        plainJpeg = readBytes(path("plain.jpg"));
        stored = decodeWithOurs(path("plain.jpg"));
        ASSERT_TRUE(stored);
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Our reading of the plain JPEG with the segments spliced in after its start of image.
    std::unique_ptr<TBitmap> openWith(const QByteArray& segments, const char* name = "turned.jpg")
    {
        writeBytes(path(name), plainJpeg.left(2) + segments + plainJpeg.mid(2));
        return decodeWithOurs(path(name));
    }

    QTemporaryDir dir;
    QByteArray plainJpeg;
    std::unique_ptr<TBitmap> stored; // the plain file's pixels, as stored
};

QByteArray app1(const QByteArray& body) { return jpegWithExif(QByteArray(2, '\0'), body).mid(2); }

class CodecOrientationValues : public CodecOrientation,
                               public ::testing::WithParamInterface<int> { };

TEST_P(CodecOrientationValues, JpegOpensAsAViewerShowsIt)
{
    for (const bool bigEndian : { false, true }) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        const auto opened = openWith(app1(exifWithOrientation(GetParam(), bigEndian)));
        ASSERT_TRUE(opened);
        EXPECT_TRUE(CompareBitmaps(*opened, *shownAsExifSays(*stored, GetParam()), 0,
            "jpeg_orientation_" + std::to_string(GetParam())));
    }
}

// The upright picture saved (no format we write carries an orientation) opens the same again.
TEST_P(CodecOrientationValues, SavedUprightReopensTheSame)
{
    const auto opened = openWith(app1(exifWithOrientation(GetParam())));
    ASSERT_TRUE(opened);
    for (const char* name : { "again.png", "again.bmp", "again.gif", "again.jpg" }) {
        SCOPED_TRACE(name);
        saveWithOurs(*opened, path(name));
        const auto reopened = decodeWithOurs(path(name));
        ASSERT_TRUE(reopened);
        // JPEG codes the noise again, so its pixels move a little; the size and places may not.
        EXPECT_TRUE(CompareBitmaps(*reopened, *opened, QString(name).endsWith(".jpg") ? 96 : 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Exif, CodecOrientationValues, ::testing::Range(1, 9),
    [](const auto& info) { return "orientation_" + std::to_string(info.param); });

struct SegmentCase {
    const char* name;
    QByteArray segments;
    int shownAs; // the orientation that must apply
};

QByteArray xmp() { return app1(QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42)); }

const SegmentCase segmentCases[] = {
    { "value_0", app1(exifWithOrientation(0)), 1 },
    { "value_9", app1(exifWithOrientation(9)), 1 },
    { "directory_past_the_segment",
        app1(exifWithOrientation(6).left(10) + QByteArray("\xF0\0\0\0", 4)
            + exifWithOrientation(6).mid(14)),
        1 },
    { "cut_inside_the_directory", app1(exifWithOrientation(6).left(30)), 1 },
    { "without_exif_name", app1(exifWithOrientation(6).mid(6)), 1 },
    { "empty_segment", app1(QByteArray()), 1 },
    { "after_xmp", xmp() + app1(exifWithOrientation(8)), 8 },
    { "first_exif_counts", app1(exifWithOrientation(3)) + app1(exifWithOrientation(6)), 3 },
    { "damaged_first_exif_still_counts",
        app1(exifWithOrientation(3).left(12)) + app1(exifWithOrientation(6)), 1 },
};

void PrintTo(const SegmentCase& c, std::ostream* out) { *out << c.name; }

class CodecOrientationSegments : public CodecOrientation,
                                 public ::testing::WithParamInterface<SegmentCase> { };

TEST_P(CodecOrientationSegments, OpenAndApplyOnlyAWholeFirstExifSegment)
{
    const auto opened = openWith(GetParam().segments);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(CompareBitmaps(*opened, *shownAsExifSays(*stored, GetParam().shownAs)));
}

INSTANTIATE_TEST_SUITE_P(Jpeg, CodecOrientationSegments, ::testing::ValuesIn(segmentCases),
    [](const auto& info) { return std::string(info.param.name); });

// Segments of nearly the largest length, more than the reader buffers, before the pixels.
TEST_F(CodecOrientation, ManyLargeSegmentsAfterTheExifOneAreSkipped)
{
    QByteArray filler
        = app1(QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + QByteArray(65000, 'x'));
    QByteArray segments = app1(exifWithOrientation(6));
    for (int i = 0; i < 64; ++i)
        segments += filler;
    const auto opened = openWith(segments);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(CompareBitmaps(*opened, *shownAsExifSays(*stored, 6)));
}

// An APP1 segment whose length runs past the end of the file is the file's damage, not the
// orientation's: the open fails as for any truncated JPEG.
TEST_F(CodecOrientation, ASegmentCutByTheEndOfTheFileIsRefusedAsDamaged)
{
    writeBytes(path("cut.jpg"), plainJpeg.left(2) + app1(exifWithOrientation(6)).left(20));
    TPicture picture;
    const auto error = platformErrorOf([&] { picture.LoadFromFile(path("cut.jpg")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ErrorKind::Damaged);
}

// The PNG layouts the direct reader takes and those it leaves to libpng: both read the eXIf chunk.
struct PngRoute {
    const char* name;
    int depth;
    int colourType;
    bool direct;
};

const PngRoute pngRoutes[] = {
    { "direct_reader", 8, 2, true },
    { "libpng", 16, 6, false },
};

PngFile pngOf(const PngRoute& route, const QByteArray& beforeData = {})
{
    PngFile png;
    png.width = 5;
    png.height = 3;
    png.depth = route.depth;
    png.colourType = route.colourType;
    std::mt19937 random(7);
    png.filtered = filteredRows(png, random);
    png.beforeData = beforeData;
    return png;
}

QByteArray exifChunk(int orientation, bool damagedCrc = false)
{
    return pngChunk("eXIf", exifWithOrientation(orientation).mid(6), damagedCrc);
}

class CodecPngOrientation : public ::testing::TestWithParam<PngRoute> {
protected:
    std::unique_ptr<TBitmap> opened(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        writeBytes(path, bytes);
        return decodeWithOurs(path);
    }
    QTemporaryDir dir;
};

TEST_P(CodecPngOrientation, EveryValueOpensAsAViewerShowsIt)
{
    const QByteArray plain = pngOf(GetParam()).bytes();
    ASSERT_EQ(readDirectly(plain), GetParam().direct);
    const auto stored = opened(plain);
    ASSERT_TRUE(stored);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QByteArray photo = pngOf(GetParam(), exifChunk(orientation)).bytes();
        EXPECT_EQ(readDirectly(photo), GetParam().direct);
        const auto shown = opened(photo);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(CompareBitmaps(*shown, *shownAsExifSays(*stored, orientation), 0,
            std::string("png_orientation_") + GetParam().name));
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, CodecPngOrientation, ::testing::ValuesIn(pngRoutes),
    [](const auto& info) { return std::string(info.param.name); });

// Which eXIf chunk counts, as libpng decides it; the direct reader decides the same or leaves the
// file to libpng.
struct ExifChunkCase {
    const char* name;
    QByteArray beforeData;
    QByteArray afterData;
    PictureOrientation orientation;
};

const ExifChunkCase exifChunkCases[] = {
    { "one", exifChunk(6), {}, PictureOrientation::TurnClockwise },
    { "crc_wrong", exifChunk(6, true), {}, PictureOrientation::AsStored },
    { "the_first_of_two", exifChunk(3) + exifChunk(6), {}, PictureOrientation::Turn180 },
    { "the_good_one_after_a_crc_wrong", exifChunk(3, true) + exifChunk(6), {},
        PictureOrientation::TurnClockwise },
    { "with_the_jpeg_prefix", pngChunk("eXIf", exifWithOrientation(6)), {},
        PictureOrientation::AsStored },
    { "too_short", pngChunk("eXIf", "I"), {}, PictureOrientation::AsStored },
    { "after_the_image_data", {}, exifChunk(6) + pngChunk("IEND", {}),
        PictureOrientation::AsStored },
};

void PrintTo(const ExifChunkCase& c, std::ostream* out) { *out << c.name; }

class CodecPngExifChunks : public ::testing::TestWithParam<ExifChunkCase> { };

TEST_P(CodecPngExifChunks, BothReadersAgreeWithLibpng)
{
    for (const PngRoute& route : pngRoutes) {
        SCOPED_TRACE(route.name);
        PngFile png = pngOf(route, GetParam().beforeData);
        if (!GetParam().afterData.isEmpty())
            png.afterData = GetParam().afterData;
        const QByteArray bytes = png.bytes();
        const auto orientationBy = [&](DecodedPicture (*decode)(ByteSource&)) {
            ByteSource file(ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                std::size_t(bytes.size())));
            return decode(file).orientation;
        };
        EXPECT_EQ(orientationBy(decodePngWithLibpng), GetParam().orientation);
        EXPECT_EQ(orientationBy(decodePng), GetParam().orientation);
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, CodecPngExifChunks, ::testing::ValuesIn(exifChunkCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
