// SPDX-License-Identifier: GPL-3.0-or-later
// Progress and stopping through the byte source and the file sink: every decoder reports the
// bytes read and every encoder the rows written, in order; a stop request ends a read or a write
// as Cancelled, the previous picture kept, the old file byte for byte and no temporary left.
#include "codec_support.h"
#include "platform_progress.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace {

// Records every share reported; asks to stop once the share reaches stopAt.
class RecordingProgress : public WorkProgress {
public:
    explicit RecordingProgress(double stopAt = 2.0)
        : stopAt(stopAt)
    {
    }
    std::vector<double> shares;

private:
    void reported() override
    {
        shares.push_back(share());
        if (share() >= stopAt)
            requestStop();
    }
    double stopAt;
};

// Smooth colours with a little noise: some megabytes in every format, more than 256
// colours; `few` keeps it to 16 colours (the GIF writer's exact palette).
std::unique_ptr<TBitmap> pattern(bool few = false)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(1600, 1200);
    std::uint32_t noise = 12345;
    for (int y = 0; y < bitmap->Height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < bitmap->Width(); ++x) {
            noise = noise * 1103515245u + 12345u;
            const std::uint32_t n = (noise >> 16) & (few ? 0x3 : 0x3F);
            row[x] = few ? 0xFF000000u | (n * 0x404040u) | ((y / 300) << 6)
                         : 0xFF000000u | (std::uint32_t(x * 255 / 1600) << 16)
                    | (std::uint32_t(y * 255 / 1200) << 8) | n;
        }
    }
    return bitmap;
}

struct Format {
    const char* name;
    const char* extension;
    bool fewColours = false;
    int lossyQuality = 92;
    // As the editor saves it: the encoder the extension picks.
    void save(const TBitmap& bitmap, const QString& path) const
    {
        saveWithOurs(bitmap, path, lossyQuality);
    }
};

void PrintTo(const Format& value, std::ostream* os) { *os << value.name; }

const Format formats[] = {
    { "png", ".png" },
    { "jpeg", ".jpg" },
    { "gif_reduced", ".gif" },
    { "gif_exact", ".gif", true },
    { "bmp", ".bmp" },
    { "webp", ".webp", false, 100 }, // the noise kept: a file of a few buffers
    { "tiff", ".tif" },
};

void expectInOrder(const std::vector<double>& shares)
{
    ASSERT_GE(shares.size(), 3u) << "too few reports to follow";
    for (std::size_t i = 1; i < shares.size(); ++i)
        EXPECT_LE(shares[i - 1], shares[i]) << "report " << i;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

ErrorKind kindOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const PlatformError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error was raised";
    return ErrorKind::Unexpected;
}

class CodecProgress : public ::testing::TestWithParam<Format> {
protected:
    QString path() const { return folder.filePath(QStringLiteral("resim") + GetParam().extension); }
    void saveFixture()
    {
        GetParam().save(*pattern(GetParam().fewColours), path());
        ASSERT_GT(QFileInfo(path()).size(), 3 * 64 * 1024) << "a file of a few buffers";
    }
    QTemporaryDir folder;
};

TEST_P(CodecProgress, WritingReportsTheRowsInOrderToTheEnd)
{
    RecordingProgress progress;
    {
        const ProgressScope scope(progress);
        GetParam().save(*pattern(GetParam().fewColours), path());
    }
    expectInOrder(progress.shares);
    EXPECT_EQ(progress.shares.back(), 1.0);
}

TEST_P(CodecProgress, ReadingReportsTheBytesInOrder)
{
    saveFixture();
    RecordingProgress progress;
    TPicture picture;
    {
        const ProgressScope scope(progress);
        picture.LoadFromFile(path());
    }
    EXPECT_EQ(picture.Width(), 1600);
    expectInOrder(progress.shares);
    // The last report comes before the last buffer is read.
    const double lastBuffer = 64.0 * 1024 / double(QFileInfo(path()).size());
    EXPECT_GE(progress.shares.back(), 1.0 - lastBuffer - 1e-9);
}

TEST_P(CodecProgress, AStoppedReadIsCancelledAndKeepsThePreviousPicture)
{
    saveFixture();
    TPicture picture;
    const QString small = folder.filePath("kucuk.bmp");
    TBitmap tiny;
    tiny.SetSize(3, 2);
    SaveToFileBmp(tiny, small);
    picture.LoadFromFile(small);
    RecordingProgress progress(0.3);
    const ProgressScope scope(progress);
    EXPECT_EQ(kindOf([&] { picture.LoadFromFile(path()); }), ErrorKind::Cancelled);
    EXPECT_TRUE(progress.stopRequested());
    EXPECT_LT(progress.shares.back(), 0.9) << "the read went on after the stop";
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
}

TEST_P(CodecProgress, AStoppedWriteIsCancelledAndLeavesTheOldFileAndNoTemporary)
{
    writeBytes(path(), "the old file");
    RecordingProgress progress(0.3);
    const ProgressScope scope(progress);
    EXPECT_EQ(kindOf([&] { GetParam().save(*pattern(GetParam().fewColours), path()); }),
        ErrorKind::Cancelled);
    EXPECT_EQ(readBytes(path()), QByteArray("the old file"));
    EXPECT_EQ(entriesOf(folder.path()), QStringList { QFileInfo(path()).fileName() });
}

INSTANTIATE_TEST_SUITE_P(Formats, CodecProgress, ::testing::ValuesIn(formats),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodecProgressScope, WithoutAScopeNothingIsReportedOrStopped)
{
    EXPECT_FALSE(stopRequested());
    reportProgress(1, 2); // no WorkProgress: nothing to reach
    RecordingProgress outer;
    {
        const ProgressScope scope(outer);
        RecordingProgress inner;
        {
            const ProgressScope nested(inner);
            reportProgress(1, 4);
        }
        reportProgress(3, 4);
        EXPECT_EQ(inner.shares, std::vector<double> { 0.25 });
    }
    EXPECT_EQ(outer.shares, std::vector<double> { 0.75 });
    outer.requestStop();
    EXPECT_FALSE(stopRequested()) << "the scope has ended";
}

TEST(CodecProgressScope, APartFillsItsShareOfTheWholeAndPartsNest)
{
    RecordingProgress progress;
    const ProgressScope scope(progress);
    {
        const ProgressPart second(0.5, 1);
        reportProgress(1, 2);
        const ProgressPart last(0.5, 1); // of the second half
        reportProgress(0, 1);
        reportProgress(1, 1);
    }
    reportProgress(1, 4);
    ASSERT_EQ(progress.shares.size(), 4u);
    EXPECT_NEAR(progress.shares[0], 0.75, 1e-4);
    EXPECT_NEAR(progress.shares[1], 0.75, 1e-4);
    EXPECT_NEAR(progress.shares[2], 1.0, 1e-4);
    EXPECT_NEAR(progress.shares[3], 0.25, 1e-4) << "the whole again once the parts end";
}

} // namespace
