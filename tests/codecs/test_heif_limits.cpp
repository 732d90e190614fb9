// A tiny HEIF file whose picture declares 64 x 64 but whose grid is far larger (a fuzzer's
// finding: libheif bounds each side only) is refused without allocating the grid. Its own
// program, so that the process's peak memory before the open is this test's alone.
#include "codec_support.h"

#include <QFile>

#include <sys/resource.h>

namespace {

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(CodecHeifLimits, AGridLargerThanItsPictureIsRefusedWithoutAllocatingIt)
{
    const QString path = qEnvironmentVariable("VODRA_SOURCE_DIR")
        + "/tests/codecs/fixtures/findings/heif_grid_larger_than_its_picture.heic";
    ASSERT_TRUE(QFile::exists(path)) << "run from ctest, which names the source folder";
    ASSERT_LT(QFile(path).size(), 1024);
    const long before = peakKilobytes();
    TPicture picture;
    const auto error = platformErrorOf([&] { picture.LoadFromFile(path); });
    ASSERT_TRUE(error) << "opened as " << picture.Width() << " x " << picture.Height();
    EXPECT_LT(peakKilobytes() - before, 64 * 1024) << "the grid was allocated";
}

} // namespace
