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
#include <sys/wait.h>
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
            throw PlatformError(ErrorKind::EncoderFailed, QStringLiteral("encoder gave up"));
        });
    });
    EXPECT_EQ(error, (RaisedError { ErrorKind::EncoderFailed, "encoder gave up" }));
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

// Where each save of a chain of links lands: the links stay links, the file at the end of the
// chain (made when the chain dangles) takes the content.
struct LinkChain {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links; // link, what it points to
    const char* saved; // the link saved through
    const char* written; // the file that takes the content
};

const LinkChain linkChains[] = {
    { "dangling", { { "link.png", "new.png" } }, "link.png", "new.png" },
    { "chain_of_three", { { "a.png", "b.png" }, { "b.png", "c.png" }, { "c.png", "picture.png" } },
        "a.png", "picture.png" },
    { "chain_ending_nowhere", { { "a.png", "b.png" }, { "b.png", "sub/new.png" } }, "a.png",
        "sub/new.png" },
    { "relative_to_the_links_own_folder", { { "sub/link.png", "../picture.png" } }, "sub/link.png",
        "picture.png" },
    { "absolute", { { "link.png", "" } }, "link.png", "picture.png" },
};

class CodecAtomicLinks : public CodecAtomicSave,
                         public ::testing::WithParamInterface<LinkChain> { };

TEST_P(CodecAtomicLinks, TheChainIsFollowedToItsEnd)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    for (const auto& [link, to] : GetParam().links) {
        const QByteArray pointee = *to ? QByteArray(to) : QFile::encodeName(target);
        ASSERT_EQ(::symlink(pointee.constData(), QFile::encodeName(folder.filePath(link))), 0);
    }
    writeFileAtomically(
        folder.filePath(GetParam().saved), [](FileSink& sink) { sink.write("linked", 6); });
    EXPECT_EQ(readBytes(folder.filePath(GetParam().written)), "linked");
    for (const auto& [link, to] : GetParam().links)
        EXPECT_TRUE(QFileInfo(folder.filePath(link)).isSymLink()) << link;
    if (QString(GetParam().written) != "picture.png") {
        EXPECT_EQ(readBytes(target), oldContent);
    }
    EXPECT_EQ(
        QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).filter(".vodra-"), QStringList {})
        << "a temporary was left";
}

INSTANTIATE_TEST_SUITE_P(Chains, CodecAtomicLinks, ::testing::ValuesIn(linkChains),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodecAtomicSave, ALoopOfLinksIsRefused)
{
    for (const auto& [link, to] : { std::pair { "self.png", "self.png" }, { "a.png", "b.png" } })
        ASSERT_EQ(::symlink(to, QFile::encodeName(folder.filePath(link))), 0);
    ASSERT_EQ(::symlink("a.png", QFile::encodeName(folder.filePath("b.png"))), 0);
    for (const char* link : { "self.png", "a.png" }) {
        const auto error = platformErrorOf([&] {
            writeFileAtomically(folder.filePath(link), [](FileSink& sink) { sink.write("x", 1); });
        });
        EXPECT_EQ(error, (RaisedError { ErrorKind::LinkLoop, systemText(ELOOP) })) << link;
    }
    EXPECT_EQ(readBytes(target), oldContent);
    EXPECT_EQ(
        entries(folder.path()), (QStringList { "a.png", "b.png", "picture.png", "self.png" }));
    for (const char* link : { "self.png", "a.png", "b.png" })
        EXPECT_TRUE(QFileInfo(folder.filePath(link)).isSymLink()) << link;
}

// Judged by the mode bits, so root, whom they do not bind, is refused as well.
TEST_F(CodecAtomicSave, AFileNobodyMayWriteIsNotReplaced)
{
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    const auto error = platformErrorOf(
        [&] { writeFileAtomically(target, [](FileSink& sink) { sink.write("new", 3); }); });
    EXPECT_EQ(error, (RaisedError { ErrorKind::ReadOnlyFile, "" }))
        << "running as uid " << ::geteuid();
    expectOldFileAlone();
    EXPECT_EQ(modeOf(target), mode_t(0444));
}

TEST_F(CodecAtomicSave, OwnerAndGroupAreKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give the file another owner to keep";
    const uid_t owner = 12345;
    const gid_t group = 23456;
    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), owner, group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0664), 0);
    writeFileAtomically(target, [](FileSink& sink) { sink.write("new", 3); });
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0664));
    EXPECT_EQ(readBytes(target), "new");
}

// A child process that starts saving to path and then stops: killed at once (as a save killed
// midway), or held until the test lets it go.
class UnfinishedSave {
public:
    enum Fate { Killed, Held };
    UnfinishedSave(const QString& path, Fate fate)
    {
        int started[2], release[2];
        EXPECT_EQ(::pipe(started), 0);
        EXPECT_EQ(::pipe(release), 0);
        child = ::fork();
        if (child == 0) {
            writeFileAtomically(path, [&](FileSink& sink) {
                const std::vector<char> half(100000, 'h');
                sink.write(half.data(), half.size());
                sink.flush();
                if (fate == Killed)
                    ::raise(SIGKILL);
                char byte = 0;
                (void)!::write(started[1], "s", 1);
                (void)!::read(release[0], &byte, 1);
                ::raise(SIGKILL);
            });
            ::_exit(1);
        }
        ::close(started[1]);
        ::close(release[0]);
        releaseFd = release[1];
        if (fate == Killed) {
            reap();
        } else {
            char byte = 0;
            EXPECT_EQ(::read(started[0], &byte, 1), 1) << "the held save did not start";
        }
        ::close(started[0]);
    }
    ~UnfinishedSave()
    {
        if (child > 0)
            kill();
        ::close(releaseFd);
    }
    UnfinishedSave(const UnfinishedSave&) = delete;
    UnfinishedSave& operator=(const UnfinishedSave&) = delete;

    void kill()
    {
        ::kill(child, SIGKILL);
        reap();
    }
    pid_t pid() const { return pid_; }

private:
    void reap()
    {
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        pid_ = child;
        child = -1;
    }
    pid_t child = -1;
    pid_t pid_ = 0;
    int releaseFd = -1;
};

QStringList temporariesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Hidden | QDir::Files).filter(".vodra-");
}

TEST_F(CodecAtomicSave, ASaveRemovesTheTemporariesThatKilledSavesOfItsFileLeft)
{
    const QString other = folder.filePath("other.png");
    writeBytes(other, oldContent);
    UnfinishedSave killed(target, UnfinishedSave::Killed);
    UnfinishedSave ofAnother(other, UnfinishedSave::Killed);
    const QStringList left = temporariesIn(folder.path());
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    EXPECT_EQ(left.filter(QStringLiteral(".picture.png.vodra-%1-").arg(killed.pid())).size(), 1)
        << "the temporary names its writer: " << left.join(' ').toStdString();
    EXPECT_EQ(readBytes(target), oldContent) << "a killed save touched the file";

    writeFileAtomically(target, [](FileSink& sink) { sink.write("new", 3); });
    EXPECT_EQ(readBytes(target), "new");
    const QStringList after = temporariesIn(folder.path());
    ASSERT_EQ(after.size(), 1) << after.join(' ').toStdString();
    EXPECT_TRUE(after[0].startsWith(".other.png.vodra-")) << after[0].toStdString();
}

TEST_F(CodecAtomicSave, ARunningSavesTemporaryIsKept)
{
    const QString ours = folder.filePath(
        QStringLiteral(".picture.png.vodra-%1-abcdef").arg(::getpid())); // this process runs
    writeBytes(ours, "ours");
    UnfinishedSave held(target, UnfinishedSave::Held);
    ASSERT_EQ(temporariesIn(folder.path()).size(), 2);
    writeFileAtomically(target, [](FileSink& sink) { sink.write("new", 3); });
    EXPECT_EQ(temporariesIn(folder.path()).size(), 2) << "a running writer's temporary went";
    EXPECT_EQ(readBytes(ours), "ours");

    held.kill();
    writeFileAtomically(target, [](FileSink& sink) { sink.write("newer", 5); });
    EXPECT_EQ(temporariesIn(folder.path()), QStringList { QFileInfo(ours).fileName() });
    EXPECT_EQ(readBytes(target), "newer");
}

TEST_F(CodecAtomicSave, AFolderInTheWayIsNotReplaced)
{
    const QString inTheWay = folder.filePath("folder.png");
    ASSERT_TRUE(QDir().mkdir(inTheWay));
    const auto error = platformErrorOf(
        [&] { writeFileAtomically(inTheWay, [](FileSink& sink) { sink.write("x", 1); }); });
    EXPECT_EQ(error, (RaisedError { ErrorKind::IsFolder, systemText(EISDIR) }));
    EXPECT_TRUE(QFileInfo(inTheWay).isDir());
    EXPECT_EQ(entries(folder.path()), (QStringList { "folder.png", "picture.png" }));
}

TEST_F(CodecAtomicSave, AMissingFolderIsReported)
{
    const auto error = platformErrorOf([&] {
        writeFileAtomically(
            folder.filePath("no/such/folder/a.png"), [](FileSink& sink) { sink.write("x", 1); });
    });
    EXPECT_EQ(error, (RaisedError { ErrorKind::FolderMissing, systemText(ENOENT) }));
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

// A header patched once the rest is out: in the buffer or already on disk, the bytes change in
// place; a patch reaching past the end is refused, and no file is left.
TEST_F(CodecAtomicSave, TheSinkOverwritesWhatItHasWritten)
{
    const QByteArray body(100000, 'b'); // more than the sink buffers
    const struct {
        const char* name;
        bool bodyBeforePatch; // else the patch meets the header still in the buffer
        std::uint64_t at;
        QByteArray patch;
        int error;
    } cases[] = {
        { "header_in_the_buffer", false, 0, "HEAD", 0 },
        { "header_on_disk", true, 0, "HEAD", 0 },
        { "last_bytes", true, 4 + 100000 - 2, "ZZ", 0 },
        { "past_the_end", true, 4 + 100000 - 1, "ZZ", EINVAL },
    };
    const QString path = folder.filePath("patched.bin");
    for (const auto& c : cases) {
        const auto error = platformErrorOf([&] {
            writeFileAtomically(path, [&](FileSink& sink) {
                sink.write("head", 4);
                if (c.bodyBeforePatch)
                    sink.write(body.constData(), std::size_t(body.size()));
                sink.overwrite(c.at, c.patch.constData(), std::size_t(c.patch.size()));
                if (!c.bodyBeforePatch)
                    sink.write(body.constData(), std::size_t(body.size()));
                EXPECT_EQ(sink.size(), std::uint64_t(4 + body.size())) << c.name;
                EXPECT_EQ(sink.error(), c.error) << c.name;
            });
        });
        EXPECT_EQ(error.has_value(), c.error != 0) << c.name;
        QByteArray expected = c.error ? QByteArray() : "head" + body;
        if (!c.error)
            expected.replace(qsizetype(c.at), c.patch.size(), c.patch);
        EXPECT_EQ(readBytes(path), expected) << c.name;
        QFile::remove(path);
    }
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
        raised = *error;
    }
    RaisedError raised { ErrorKind::Unexpected, "" };
};

TEST_P(CodecSaveFails, PastTheFileSizeLimitTheOldFileSurvives)
{
    target = folder.filePath(QStringLiteral("picture") + GetParam());
    QFile::rename(folder.filePath("picture.png"), target);
    {
        FileSizeLimit limit(4096);
        saveNoiseOver(target);
    }
    EXPECT_EQ(raised, (RaisedError { ErrorKind::FileTooBig, systemText(EFBIG) }));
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
    EXPECT_EQ(raised, (RaisedError { ErrorKind::DiskFull, systemText(ENOSPC) }));
    EXPECT_EQ(readBytes(onDisk), oldContent);
    EXPECT_EQ(entries(mountPoint.path()), QStringList { QFileInfo(onDisk).fileName() });
}

INSTANTIATE_TEST_SUITE_P(Encoders, CodecSaveFails,
    ::testing::Values(".png", ".jpg", ".gif", ".bmp"),
    [](const auto& info) { return std::string(info.param + 1); });

} // namespace
