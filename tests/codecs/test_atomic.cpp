// SPDX-License-Identifier: GPL-3.0-or-later
// Saving replaces a file only once the new one is completely on disk: a failed write, a full
// disk or a file-size limit leave the old file byte for byte, and no temporary behind.
#include "child_process.h"
#include "codec_support.h"
#include "external_tools.h"
#include "platform_atomic_file.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

QStringList temporariesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Hidden | QDir::Files).filter(".vodra-");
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

// ---- what is replaced ------------------------------------------------------------------------

// Only a regular file is replaced: a named pipe or a device stays what it is, reached directly
// or through a link.
TEST_F(CodecAtomicSave, ANamedPipeOrADeviceIsNotReplaced)
{
    const QByteArray pipe = QFile::encodeName(folder.filePath("pipe.png"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0666), 0);
    ASSERT_EQ(::symlink("pipe.png", QFile::encodeName(folder.filePath("to-pipe.png"))), 0);
    QStringList names { "pipe.png", "to-pipe.png" };
    const QByteArray device = QFile::encodeName(folder.filePath("null.png"));
    if (::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        names << "null.png"; // where the process may make one (root)
    const QStringList before = entries(folder.path());
    for (const QString& name : names) {
        const auto error = platformErrorOf([&] {
            writeFileAtomically(folder.filePath(name), [](FileSink& sink) { sink.write("x", 1); });
        });
        EXPECT_EQ(error, (RaisedError { ErrorKind::NotRegularFile, "" }))
            << name.toStdString() << " was replaced";
    }
    struct stat info { };
    ASSERT_EQ(::lstat(pipe.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    if (names.contains("null.png")) {
        ASSERT_EQ(::lstat(device.constData(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
    EXPECT_EQ(entries(folder.path()), before) << "a temporary was left";
}

// Runs a tool of the acl and attr packages; false when it failed (a file system without ACLs or
// user attributes refuses them).
bool runs(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

std::string aclOf(const QString& path)
{
    QByteArray acl;
    EXPECT_TRUE(runs("getfacl", { "--omit-header", "--numeric", "--absolute-names", path }, &acl))
        << path.toStdString();
    return acl.toStdString();
}

class CodecAtomicAttributes : public CodecAtomicSave {
protected:
    void SetUp() override
    {
        CodecAtomicSave::SetUp();
        SKIP_UNLESS_INSTALLED("setfacl");
        SKIP_UNLESS_INSTALLED("setfattr");
    }
};

// The ACL and the extended attributes stay as they were; the set-user-ID and set-group-ID bits
// go (root keeps them on a file it chmods, so as root the test sees them dropped by the save).
TEST_F(CodecAtomicAttributes, TheReplacedFileKeepsItsAclAndAttributesButNoSetIdBits)
{
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 06640), 0);
    if (!runs("setfacl", { "-m", "u:65534:rw-,g:65534:r--", target })
        || !runs("setfattr", { "-n", "user.vodra.note", "-v", "kept", target }))
        GTEST_SKIP() << "this file system takes no ACLs or user attributes";
    const std::string acl = aclOf(target);
    ASSERT_NE(acl.find("user:65534:rw-"), std::string::npos) << acl;
    const mode_t mode = modeOf(target);

    saveWithOurs(*noiseBitmap(5, 4), target);
    EXPECT_EQ(aclOf(target), acl);
    QByteArray note;
    EXPECT_TRUE(runs("getfattr", { "--only-values", "-n", "user.vodra.note", target }, &note));
    EXPECT_EQ(note, "kept");
    EXPECT_EQ(modeOf(target), mode & 0777);
    EXPECT_EQ(entries(folder.path()), QStringList { "picture.png" });
}

// A file without an ACL gets none from its folder's default one when it is replaced.
TEST_F(CodecAtomicAttributes, AFileWithoutAnAclTakesNoneFromItsFolder)
{
    const std::string before = aclOf(target);
    if (!runs("setfacl", { "-d", "-m", "u:65534:rwx", folder.path() }))
        GTEST_SKIP() << "this file system takes no ACLs";
    saveWithOurs(*noiseBitmap(5, 4), target);
    EXPECT_EQ(aclOf(target), before);
}

// ---- links in shared folders ----------------------------------------------------------------

constexpr uid_t otherUser = 65534; // nobody

// A link named like the picture in a folder that others may write, pointing into the saving
// user's own folder; saved through directly, or through a link of the user's own first.
struct SharedLink {
    const char* name;
    mode_t folderMode;
    bool folderOfTheOtherUser; // else the saving user's
    bool linkOfTheOtherUser; // else the saving user's
    bool throughOwnLinkFirst;
    bool followed; // as the kernel's fs.protected_symlinks rule decides
};

const SharedLink sharedLinks[] = {
    { "another_users_link_in_a_sticky_shared_folder", 01777, false, true, false, false },
    { "another_users_link_reached_through_ours", 01777, false, true, true, false },
    { "our_own_link_there", 01777, false, false, false, true },
    { "the_folder_owners_link_there", 01777, true, true, false, true },
    { "another_users_link_in_a_shared_folder_without_the_sticky_bit", 0777, false, true, false,
        true },
    { "another_users_link_in_a_sticky_folder_only_its_group_writes", 01775, false, true, false,
        true },
};

class CodecAtomicSharedFolder : public ::testing::TestWithParam<SharedLink> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root can give a link and a folder another owner";
    }
    QTemporaryDir home, shared;
};

// The victim is a file of the saving user's that exists (it would be replaced) or one that does
// not yet (a login autostart entry, it would be created).
TEST_P(CodecAtomicSharedFolder, ALinkIsFollowedOnlyWhereTheKernelWouldFollowIt)
{
    const SharedLink& c = GetParam();
    ASSERT_TRUE(QDir(home.path()).mkdir("autostart"));
    const QString existing = home.filePath("notes.txt");
    writeBytes(existing, oldContent);
    const QByteArray folder = QFile::encodeName(shared.path());
    ASSERT_EQ(::chmod(folder.constData(), c.folderMode), 0);
    if (c.folderOfTheOtherUser) {
        ASSERT_EQ(::chown(folder.constData(), otherUser, otherUser), 0);
    }
    for (const QString& victim : { existing, home.filePath("autostart/planted.desktop") }) {
        SCOPED_TRACE(victim.toStdString());
        const bool existed = QFile::exists(victim);
        const QByteArray link = QFile::encodeName(shared.filePath("picture.png"));
        ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), link.constData()), 0);
        if (c.linkOfTheOtherUser) {
            ASSERT_EQ(::lchown(link.constData(), otherUser, otherUser), 0);
        }
        QString saved = QString::fromLocal8Bit(link);
        if (c.throughOwnLinkFirst) {
            saved = home.filePath("start.png");
            ASSERT_EQ(::symlink(link.constData(), QFile::encodeName(saved).constData()), 0);
        }
        const auto error = platformErrorOf(
            [&] { writeFileAtomically(saved, [](FileSink& sink) { sink.write("new", 3); }); });
        if (c.followed) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(readBytes(victim), "new");
        } else {
            EXPECT_EQ(error, (RaisedError { ErrorKind::ForeignLink, "" }))
                << "saved through the planted link";
            EXPECT_EQ(QFile::exists(victim), existed);
            if (existed) {
                EXPECT_EQ(readBytes(victim), oldContent);
            }
        }
        EXPECT_EQ(temporariesIn(home.path()), QStringList {});
        EXPECT_EQ(temporariesIn(shared.path()), QStringList {});
        ASSERT_EQ(::unlink(link.constData()), 0);
        QFile::remove(home.filePath("start.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, CodecAtomicSharedFolder, ::testing::ValuesIn(sharedLinks),
    [](const auto& info) { return std::string(info.param.name); });

// A child process that starts saving to path and then stops: killed at once (as a save killed
// midway), or held until the test kills it or lets it finish; in this process's PID namespace,
// or as process 2 of one of its own, as a sandboxed instance runs.
class UnfinishedSave {
public:
    enum Fate { Killed, Held };
    enum Namespace { Shared, OwnPidNamespace };
    UnfinishedSave(const QString& path, Fate fate, Namespace space = Shared)
    {
        int started[2], release[2];
        EXPECT_EQ(::pipe(started), 0);
        EXPECT_EQ(::pipe(release), 0);
        const std::function<int()> save = [=] {
            try {
                writeFileAtomically(path, [&](FileSink& sink) {
                    const std::vector<char> half(100000, 'h');
                    sink.write(half.data(), half.size());
                    sink.flush();
                    if (fate == Killed)
                        ::raise(SIGKILL);
                    char order = 0;
                    (void)!::write(started[1], "s", 1);
                    if (::read(release[0], &order, 1) != 1 || order != 'f')
                        ::raise(SIGKILL);
                });
            } catch (const PlatformError& e) {
                std::fprintf(stderr, "the held save failed: %s\n", e.what());
                return 1;
            }
            return 0;
        };
        child = startChild(space == Shared ? save : [&] { return inNewPidNamespace(save, true); });
        pid_ = child;
        ::close(started[1]);
        ::close(release[0]);
        releaseFd = release[1];
        if (fate == Killed) {
            EXPECT_EQ(end(), 128 + SIGKILL);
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
        (void)!::write(releaseFd, "k", 1);
        EXPECT_EQ(end(), 128 + SIGKILL);
    }
    // Lets a held save go on to its end; whether it then replaced the file.
    bool finish()
    {
        (void)!::write(releaseFd, "f", 1);
        return end() == 0;
    }
    // Its process id in this namespace: the one in its temporary's name where it is Shared.
    pid_t pid() const { return pid_; }

private:
    int end()
    {
        const int outcome = waitForChild(child, std::chrono::seconds(60));
        child = -1;
        return outcome;
    }
    pid_t child = -1;
    pid_t pid_ = 0;
    int releaseFd = -1;
};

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

// A save that runs holds the lock on its temporary, whichever process it is: a held child, or
// this very process (whose id alone would say nothing).
TEST_F(CodecAtomicSave, ARunningSavesTemporaryIsKept)
{
    const QString ours
        = folder.filePath(QStringLiteral(".picture.png.vodra-%1-abcdef").arg(::getpid()));
    writeBytes(ours, "ours");
    const int ourLock = ::open(QFile::encodeName(ours).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(ourLock, LOCK_EX), 0);
    UnfinishedSave held(target, UnfinishedSave::Held);
    ASSERT_EQ(temporariesIn(folder.path()).size(), 2);
    writeFileAtomically(target, [](FileSink& sink) { sink.write("new", 3); });
    EXPECT_EQ(temporariesIn(folder.path()).size(), 2) << "a running writer's temporary went";
    EXPECT_EQ(readBytes(ours), "ours");

    held.kill();
    writeFileAtomically(target, [](FileSink& sink) { sink.write("newer", 5); });
    EXPECT_EQ(temporariesIn(folder.path()), QStringList { QFileInfo(ours).fileName() });
    EXPECT_EQ(readBytes(target), "newer");

    ::close(ourLock);
    writeFileAtomically(target, [](FileSink& sink) { sink.write("newest", 6); });
    EXPECT_EQ(temporariesIn(folder.path()), QStringList {}) << "an unlocked temporary stayed";
}

// A save of the target in a PID namespace of its own, as another sandboxed instance makes it:
// 0 when it replaced the file, noPidNamespace where the system allows no such namespace.
int saveInOwnPidNamespace(const QString& path, const QByteArray& content)
{
    return runChild([&] {
        return inNewPidNamespace(
            [&] {
                try {
                    writeFileAtomically(path,
                        [&](FileSink& sink) { sink.write(content.constData(), content.size()); });
                } catch (const PlatformError& e) {
                    std::fprintf(stderr, "the other save failed: %s\n", e.what());
                    return 1;
                }
                return 0;
            },
            false);
    });
}

// Each save runs in a PID namespace of its own (the held one as its process 2, the other as
// process 1 of another, where no process 2 runs): a process id in a temporary's name means
// nothing across them, the lock on it does.
class CodecAtomicPidNamespaces : public CodecAtomicSave {
protected:
    void SetUp() override
    {
        CodecAtomicSave::SetUp();
        if (runChild([] { return inNewPidNamespace([] { return 0; }, false); }) != 0)
            GTEST_SKIP() << "the system allows no new PID namespace here";
    }
};

TEST_F(CodecAtomicPidNamespaces, ASaveInAnotherLeavesALiveSavesTemporary)
{
    UnfinishedSave held(target, UnfinishedSave::Held, UnfinishedSave::OwnPidNamespace);
    ASSERT_EQ(temporariesIn(folder.path()).size(), 1);
    EXPECT_EQ(saveInOwnPidNamespace(target, "other"), 0);
    EXPECT_EQ(readBytes(target), "other");
    EXPECT_EQ(temporariesIn(folder.path()).size(), 1) << "a live save's temporary went";
    EXPECT_TRUE(held.finish()) << "the held save could not finish";
    EXPECT_EQ(readBytes(target), QByteArray(100000, 'h'));
    EXPECT_EQ(entries(folder.path()), QStringList { "picture.png" });
}

TEST_F(CodecAtomicPidNamespaces, ASaveInAnotherRemovesAKilledSavesTemporary)
{
    UnfinishedSave killed(target, UnfinishedSave::Killed, UnfinishedSave::OwnPidNamespace);
    ASSERT_EQ(temporariesIn(folder.path()).size(), 1);
    EXPECT_EQ(saveInOwnPidNamespace(target, "other"), 0);
    EXPECT_EQ(entries(folder.path()), QStringList { "picture.png" });
    EXPECT_EQ(readBytes(target), "other");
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
