// Saving replaces a file only once the new one is completely on disk: a failed write, a full
// disk or a file-size limit leave the old file byte for byte, and no temporary behind.
#include "codec_support.h"
#include "platform_atomic_file.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

mode_t modeOf(const QString& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

std::string systemText(int error) { return std::strerror(error); }

const QByteArray oldContent("the picture saved last week\n");

class CodecAtomicSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = folder.filePath("picture.png");
        writeBytes(target, oldContent);
    }
    void expectOldFileAlone()
    {
        EXPECT_EQ(readBytes(target), oldContent);
        EXPECT_EQ(entries(folder.path()), QStringList { "picture.png" }) << "a temporary was left";
    }
    QTemporaryDir folder;
    QString target;
};

TEST_F(CodecAtomicSave, AWriterThatFailsHalfwayLeavesTheOldFile)
{
    const auto error = platformErrorOf([&] {
        writeFileAtomically(target, [](FileSink& sink) {
            sink.write("half a picture", 14);
            throw PlatformError(QStringLiteral("encoder gave up"));
        });
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "encoder gave up");
    expectOldFileAlone();
}

TEST_F(CodecAtomicSave, SuccessReplacesTheContentAndKeepsThePermissions)
{
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    writeFileAtomically(target, [](FileSink& sink) { sink.write("new", 3); });
    EXPECT_EQ(readBytes(target), "new");
    EXPECT_EQ(modeOf(target), mode_t(0640));
    EXPECT_EQ(entries(folder.path()), QStringList { "picture.png" });
}

TEST_F(CodecAtomicSave, ANewFileGetsTheUsualPermissions)
{
    for (const mode_t mask : { mode_t(022), mode_t(077) }) {
        const mode_t previous = ::umask(mask);
        const QString fresh = folder.filePath(QStringLiteral("new-%1.bmp").arg(mask));
        writeFileAtomically(fresh, [](FileSink& sink) { sink.write("x", 1); });
        ::umask(previous);
        EXPECT_EQ(modeOf(fresh), mode_t(0666 & ~mask));
    }
}

TEST_F(CodecAtomicSave, ANameOfTheLongestLengthCanBeSaved)
{
    const QString longest = folder.filePath(QString(251, 'n') + ".png");
    writeFileAtomically(longest, [](FileSink& sink) { sink.write("long", 4); });
    EXPECT_EQ(readBytes(longest), "long");
    EXPECT_EQ(entries(folder.path()).size(), 2);
}

TEST_F(CodecAtomicSave, ALinkIsFollowedAndStaysALink)
{
    const QString link = folder.filePath("link.png");
    ASSERT_TRUE(QFile::link(target, link));
    writeFileAtomically(link, [](FileSink& sink) { sink.write("through the link", 16); });
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readBytes(target), "through the link");
}

TEST_F(CodecAtomicSave, AFolderInTheWayIsNotReplaced)
{
    const QString inTheWay = folder.filePath("folder.png");
    ASSERT_TRUE(QDir().mkdir(inTheWay));
    const auto error = platformErrorOf(
        [&] { writeFileAtomically(inTheWay, [](FileSink& sink) { sink.write("x", 1); }); });
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(systemText(EISDIR)), std::string::npos) << *error;
    EXPECT_TRUE(QFileInfo(inTheWay).isDir());
    EXPECT_EQ(entries(folder.path()), (QStringList { "folder.png", "picture.png" }));
}

TEST_F(CodecAtomicSave, AMissingFolderIsReported)
{
    const auto error = platformErrorOf([&] {
        writeFileAtomically(
            folder.filePath("no/such/folder/a.png"), [](FileSink& sink) { sink.write("x", 1); });
    });
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(systemText(ENOENT)), std::string::npos) << *error;
    expectOldFileAlone();
}

TEST(CodecFileSink, RemembersTheFirstFailure)
{
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileSink sink(fd);
    const std::vector<char> block(200000, 'x'); // more than the sink buffers
    sink.write(block.data(), block.size());
    sink.write("more", 4);
    sink.flush();
    EXPECT_EQ(sink.error(), ENOSPC);
    ::close(fd);
}

// Holds the process's file-size limit low while it lives; writes past it fail with EFBIG.
// This checks the writer's EFBIG path only, so it ignores SIGXFSZ itself, as the program does
// at start-up; that the real program does so is checked by the end-to-end file-size test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit low = saved;
        low.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &low);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved {};
};

class CodecSaveFails : public CodecAtomicSave, public ::testing::WithParamInterface<const char*> {
protected:
    void saveNoiseOver(const QString& path)
    {
        const auto big = noiseBitmap(300, 300);
        const auto error = platformErrorOf([&] { saveWithOurs(*as24bit(*big), path); });
        ASSERT_TRUE(error) << "the save claimed success";
        message = *error;
    }
    std::string message;
};

TEST_P(CodecSaveFails, PastTheFileSizeLimitTheOldFileSurvives)
{
    target = folder.filePath(QStringLiteral("picture") + GetParam());
    QFile::rename(folder.filePath("picture.png"), target);
    {
        FileSizeLimit limit(4096);
        saveNoiseOver(target);
    }
    EXPECT_NE(message.find(systemText(EFBIG)), std::string::npos) << message;
    EXPECT_EQ(readBytes(target), oldContent);
    EXPECT_EQ(entries(folder.path()), QStringList { QFileInfo(target).fileName() });
}

// A real full disk: a 64 KiB tmpfs, where the system allows mounting one.
TEST_P(CodecSaveFails, OnAFullDiskTheOldFileSurvives)
{
    QTemporaryDir mountPoint;
    if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=64k")
        != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << systemText(errno);
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount { QFile::encodeName(mountPoint.path()) };

    const QString onDisk = mountPoint.filePath(QStringLiteral("picture") + GetParam());
    writeBytes(onDisk, oldContent);
    saveNoiseOver(onDisk);
    EXPECT_NE(message.find(systemText(ENOSPC)), std::string::npos) << message;
    EXPECT_EQ(readBytes(onDisk), oldContent);
    EXPECT_EQ(entries(mountPoint.path()), QStringList { QFileInfo(onDisk).fileName() });
}

INSTANTIATE_TEST_SUITE_P(Encoders, CodecSaveFails,
    ::testing::Values(".png", ".jpg", ".gif", ".bmp"),
    [](const auto& info) { return std::string(info.param + 1); });

} // namespace
