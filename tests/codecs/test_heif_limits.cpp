// SPDX-License-Identifier: GPL-3.0-or-later
// Tiny HEIF files whose picture declares 64 x 64 but whose grid is far larger (the fuzzer's
// findings: libheif bounds each side only, and sizes a grid by its own descriptor) are refused
// without allocating the grid. Its own program, so that the process's peak memory before the
// opens is this test's alone.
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

const char* const findings[] = {
    "heif_grid_larger_than_its_picture.heic",
    "heif_grid_in_item_data_larger_than_the_size_rule.heic",
};

TEST(CodecHeifLimits, AGridLargerThanItsPictureIsRefusedWithoutAllocatingIt)
{
    const long before = peakKilobytes();
    for (const char* finding : findings) {
        SCOPED_TRACE(finding);
        const QString path = qEnvironmentVariable("VODRA_SOURCE_DIR")
            + "/tests/codecs/fixtures/findings/" + finding;
        ASSERT_TRUE(QFile::exists(path)) << "run from ctest, which names the source folder";
        ASSERT_LT(QFile(path).size(), 2048);
        TPicture picture;
        const auto error = platformErrorOf([&] { picture.LoadFromFile(path); });
        ASSERT_TRUE(error) << "opened as " << picture.Width() << " x " << picture.Height();
        EXPECT_LT(peakKilobytes() - before, 64 * 1024) << "the grid was allocated";
    }
}

} // namespace
