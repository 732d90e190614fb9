// SPDX-License-Identifier: GPL-3.0-or-later
// A save under a process limit (ulimit -u) that leaves it fewer worker threads than it asks for,
// or none: it finishes on the threads it gets, down to the calling one, and writes the same file
// as without the limit, which then opens under the same limit.
#include "child_process.h"
#include "codec_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

namespace {

struct ThreadLimit {
    const char* name;
    const char* extension;
    int threads; // the worker threads the limit leaves the save
    bool fewColours = false; // a GIF of exact colours, else one reduced to 256
};

const ThreadLimit threadLimits[] = {
    { "png_without_a_thread", ".png", 0 },
    { "png_with_one_thread", ".png", 1 },
    { "png_with_three_threads", ".png", 3 },
    { "gif_without_a_thread", ".gif", 0 },
    { "gif_with_one_thread", ".gif", 1 },
    { "gif_of_few_colours_without_a_thread", ".gif", 0, true },
};

class CodecThreadLimit : public ::testing::TestWithParam<ThreadLimit> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the limit binds only a user of its own, which only root can become";
    }
    // Far more PNG bands and GIF row groups than the writers keep in flight at once, so that
    // their threads have to wait for one another.
    std::unique_ptr<TBitmap> pictureFor(const ThreadLimit& limit) const
    {
        if (QString(limit.extension) == ".png")
            return gradientBitmap(2400, 2600);
        return limit.fewColours ? paletteBitmap(300, 1600, 40) : gradientBitmap(300, 1600);
    }
    QTemporaryDir folder;
};

TEST_P(CodecThreadLimit, TheSaveFinishesOnTheThreadsItGets)
{
    const ThreadLimit& limit = GetParam();
    const auto picture = pictureFor(limit);
    const QString reference = folder.filePath(QStringLiteral("reference") + limit.extension);
    saveWithOurs(*picture, reference);

    const uid_t user = userOfItsOwn();
    ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), user, user), 0);
    const QString target = folder.filePath(QStringLiteral("limited") + limit.extension);
    writeBytes(target, "the old picture");
    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), user, user), 0);
    const int outcome = runChild([&] {
        // The user's processes and threads: this one, and as many more as the limit leaves.
        const rlimit tasks { rlim_t(1 + limit.threads), rlim_t(1 + limit.threads) };
        if (!becomeUser(user) || ::setrlimit(RLIMIT_NPROC, &tasks) != 0)
            return 2;
        try {
            saveWithOurs(*picture, target);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the save failed: %s\n", e.what());
            return 1;
        }
        TPicture opened;
        const auto error = platformErrorOf([&] { opened.LoadFromFile(target); });
        return !error && opened.Width() == picture->Width() ? 0 : 3;
    });
    ASSERT_NE(outcome, -1) << "the save hung";
    ASSERT_NE(outcome, 2) << "could not become user " << user << " under the limit";
    ASSERT_NE(outcome, 1) << "the save failed";
    ASSERT_EQ(outcome, 0) << "the saved file did not open under the limit";
    EXPECT_EQ(readBytes(target), readBytes(reference)) << "not the file an unlimited save writes";
    EXPECT_EQ(
        QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).filter(".vodra-"), QStringList {})
        << "a temporary was left";
}

INSTANTIATE_TEST_SUITE_P(Limits, CodecThreadLimit, ::testing::ValuesIn(threadLimits),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
