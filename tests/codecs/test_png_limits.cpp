// SPDX-License-Identifier: GPL-3.0-or-later
// A short PNG whose chunk claims about 1 GiB is refused at that chunk, holding no more memory
// than the file could fill. Its own program, so that the process's peak memory before the opens
// is this test's alone.
#include "codec_support.h"
#include "png_files.h"

#include <QTemporaryDir>

#include <string>

#include <sys/resource.h>

namespace {

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The signature, a 1 x 1 RGB header, then a chunk that claims 1 GiB and holds 16 zero bytes:
// 57 bytes.
QByteArray claimingAGibibyte(const char* type)
{
    PngFile png;
    const QByteArray start = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", png.header());
    return start + bigEndianBytes(1u << 30, 4) + QByteArray(type, 4) + QByteArray(16, '\0');
}

// The chunks libpng would hold whole (text, palettes of suggestions, profiles, EXIF), one it does
// not know, and the image data.
const char* const chunkTypes[] = { "tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "eXIf", "abCd", "IDAT" };

TEST(CodecPngLimits, AChunkClaimingAGibibyteInA57ByteFileIsRefusedInAFewMegabytes)
{
    QTemporaryDir folder;
    const long before = peakKilobytes();
    for (const char* type : chunkTypes) {
        SCOPED_TRACE(type);
        const QByteArray bytes = claimingAGibibyte(type);
        ASSERT_EQ(bytes.size(), 57);
        const QString path = folder.filePath(QStringLiteral("claim.png"));
        writeBytes(path, bytes);
        TPicture picture;
        const auto error = platformErrorOf([&] { picture.LoadFromFile(path); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, ErrorKind::Damaged) << error->detail;
        EXPECT_LT(peakKilobytes() - before, 8 * 1024) << "the claim was allocated";
    }
}

} // namespace
