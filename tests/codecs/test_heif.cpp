// SPDX-License-Identifier: GPL-3.0-or-later
// HEIC and AVIF: the primary image reads as libheif decodes it, alpha over white, with libheif's
// rotation and mirroring applied once; damaged files and impossible sizes are refused.
#include "child_process.h"
#include "library_files.h"

#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

namespace {

class HeifTest : public ::testing::Test {
protected:
    std::unique_ptr<TBitmap> opened(const QByteArray& file, const char* name)
    {
        const QString path = folder.filePath(name);
        writeBytes(path, file);
        return decodeWithOurs(path);
    }
    std::optional<RaisedError> refusal(const QByteArray& file, const char* name = "damaged.heic")
    {
        return openError(folder.filePath(name), file);
    }
    QTemporaryDir folder;
};

struct Variant {
    const char* name;
    heif_compression_format compression;
    bool alpha;
    const char* fileName;
    int width = 64;
    int height = 40;
};

class HeifVariants : public HeifTest, public ::testing::WithParamInterface<Variant> { };

TEST_P(HeifVariants, ReadAsLibheifDecodesThem)
{
    const Variant& v = GetParam();
    const QByteArray file = heifFile(alphaPattern(v.width, v.height), v.compression, v.alpha);
    const auto expected = heifDecodedByLibrary(file);
    const auto ours = opened(file, v.fileName);
    ASSERT_TRUE(expected && ours);
    EXPECT_EQ(ours->Width(), v.width);
    EXPECT_EQ(ours->Height(), v.height);
    EXPECT_TRUE(CompareBitmaps(*ours, *expected, 0, std::string("heif_") + v.name));
}

// Under a process limit (ulimit -u) that leaves the decoding libraries no thread of their own,
// the picture opens on the calling thread, or is refused for the system's reason where its
// decoder cannot do without (libde265 would wait for ever); the open never hangs.
TEST_P(HeifVariants, NeverHangsUnderAProcessLimitThatLeavesNoThread)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the limit binds only a user of its own, which only root can become";
    const Variant& v = GetParam();
    const uid_t user = userOfItsOwn();
    ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), user, user), 0);
    const QString path = folder.filePath(v.fileName);
    writeBytes(path, heifFile(alphaPattern(64, 40), v.compression, v.alpha));
    const int outcome = runChild([&] {
        const rlimit alone { 1, 1 }; // this process and no other task of the user
        if (!becomeUser(user) || ::setrlimit(RLIMIT_NPROC, &alone) != 0)
            return 2;
        TPicture picture;
        const auto error = platformErrorOf([&] { picture.LoadFromFile(path); });
        if (!error)
            return picture.Width() == 64 ? 0 : 3;
        std::fprintf(stderr, "not opened: %s\n", errorKindName(error->kind));
        return error->kind == ErrorKind::ReadFailed ? 1 : 3;
    });
    EXPECT_NE(outcome, -1) << "the open hung";
    EXPECT_NE(outcome, 2) << "could not become user " << user << " under the limit";
    EXPECT_TRUE(outcome == 0 || outcome == 1) << outcome;
}

INSTANTIATE_TEST_SUITE_P(Files, HeifVariants,
    ::testing::Values(Variant { "heic", heif_compression_HEVC, false, "phone.heic" },
        Variant { "heic_alpha", heif_compression_HEVC, true, "phone.heif" },
        Variant { "avif", heif_compression_AV1, false, "web.avif" },
        Variant { "avif_alpha", heif_compression_AV1, true, "web.avif" },
        // Tall enough to be copied in bands on several threads.
        Variant { "heic_tall", heif_compression_HEVC, false, "tall.heic", 24, 2100 }),
    [](const auto& info) { return std::string(info.param.name); });

// An EXIF block (TIFF header, one IFD) whose orientation tag says 6: turn right.
QByteArray exifTurningRight()
{
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    return exif;
}

// libheif turns the picture by its irot box; the EXIF orientation beside it is not applied again.
TEST_F(HeifTest, ItsRotationIsAppliedOnceEvenWithAnExifOrientation)
{
    const QImage source = alphaPattern(30, 20);
    const QByteArray file = heifFile(
        source, heif_compression_HEVC, false, heif_orientation_rotate_90_cw, exifTurningRight());
    const auto ours = opened(file, "turned.heic");
    const auto library = heifDecodedByLibrary(file);
    ASSERT_TRUE(ours && library);
    EXPECT_EQ(ours->Width(), 20);
    EXPECT_EQ(ours->Height(), 30);
    EXPECT_TRUE(CompareBitmaps(*ours, *library, 0, "heif_turned"));
}

TEST_F(HeifTest, DamagedFilesAndImpossibleSizesAreRefused)
{
    const QByteArray file = heifFile(alphaPattern(32, 32), heif_compression_HEVC, false);
    QByteArray huge = file;
    const qsizetype ispe = huge.indexOf("ispe");
    ASSERT_GT(ispe, 0);
    putBigEndian(huge, ispe + 8, 70000, 4);
    putBigEndian(huge, ispe + 12, 70000, 4);
    QByteArray noImageData = file;
    const qsizetype mdat = noImageData.indexOf("mdat");
    ASSERT_GT(mdat, 0);
    noImageData.truncate(mdat + 8);
    const struct {
        const char* name;
        QByteArray bytes;
        ErrorKind kind;
    } cases[] = {
        { "70000_square", huge, ErrorKind::TooLarge },
        { "cut_before_the_image_data", noImageData, ErrorKind::Damaged },
        { "cut_in_the_boxes", file.left(file.size() / 4), ErrorKind::Damaged },
        { "ftyp_only", file.left(file.indexOf("meta") - 4), ErrorKind::Damaged },
    };
    for (const auto& c : cases) {
        const auto error = refusal(c.bytes);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind, c.kind) << c.name << ": " << error->detail;
    }
}

} // namespace
