// SPDX-License-Identifier: GPL-3.0-or-later
// File > Son açılanlar and the folder the open and save dialogs start in, kept in the user's
// settings: newest first, at most eight, a picture that no longer opens reported and dropped.
#include "child_process.h"
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>
#include <utime.h>

namespace {

void clearSettings()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vodra", "Vodra").clear();
}

QString settingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vodra", "Vodra").fileName();
}

QString settingsLock() { return settingsFile() + ".lock"; }

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What the settings file says of the recent list, read as another instance would.
QStringList recentInTheFile()
{
    return QSettings(settingsFile(), QSettings::IniFormat).value("SonAcilanlar").toStringList();
}

// Another instance of the program that holds the settings lock until it is let go: a child
// process with its own QLockFile, as QSettings takes it to write.
class LockHolder {
public:
    LockHolder()
    {
        int locked[2], release[2];
        EXPECT_EQ(::pipe(locked), 0);
        EXPECT_EQ(::pipe(release), 0);
        child = startChild([&] {
            QLockFile lock(settingsLock());
            if (!lock.tryLock(10000))
                return 1;
            char byte = 0;
            (void)!::write(locked[1], "l", 1);
            (void)!::read(release[0], &byte, 1);
            return 0;
        });
        ::close(locked[1]);
        ::close(release[0]);
        releaseFd = release[1];
        char byte = 0;
        EXPECT_EQ(::read(locked[0], &byte, 1), 1) << "the other instance never took the lock";
        ::close(locked[0]);
    }
    ~LockHolder() { letGo(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void letGo()
    {
        if (child < 0)
            return;
        (void)!::write(releaseFd, "r", 1);
        ::close(releaseFd);
        EXPECT_EQ(waitForChild(child, std::chrono::seconds(30)), 0);
        child = -1;
    }

private:
    pid_t child = -1;
    int releaseFd = -1;
};

class Recent : public ::testing::Test {
protected:
    Recent()
    {
        clearSettings();
        form = std::make_unique<TAnaForm>();
    }
    ~Recent() override
    {
        form.reset();
        clearSettings();
    }

    // A 3 x 2 PNG written by Qt in the test folder (or a folder below it).
    QString picture(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QStringList captions() const
    {
        QStringList texts;
        for (QAction* item : form->sonAcilanlar()->actions())
            texts << item->text();
        return texts;
    }

    QString folderOf(const QString& path) const { return QFileInfo(path).absolutePath(); }

    QTemporaryDir dir;
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    std::unique_ptr<TAnaForm> form;
};

TEST_F(Recent, StartsEmptyAndDisabledRightAfterOpen)
{
    EXPECT_TRUE(form->recentFiles().isEmpty());
    EXPECT_TRUE(form->sonAcilanlar()->actions().isEmpty());
    EXPECT_FALSE(form->sonAcilanlar()->menuAction()->isEnabled());
    const QList<QAction*> file = form->menu()->actions().at(0)->menu()->actions();
    EXPECT_EQ(file.at(1)->text(), "&Aç...");
    EXPECT_EQ(file.at(2), form->sonAcilanlar()->menuAction());
    EXPECT_EQ(file.at(2)->text(), "Son açılanlar");
}

TEST_F(Recent, OpeningAndSavingPutThePictureFirstOnce)
{
    const QString a = picture("a.png"), b = picture("b.png");
    ASSERT_TRUE(form->DosyaAc(a));
    ASSERT_TRUE(form->DosyaAc(b));
    const QString c = dir.filePath("c.bmp");
    ASSERT_TRUE(form->DosyaKaydet(c));
    EXPECT_EQ(form->recentFiles(), (QStringList { c, b, a }));
    ASSERT_TRUE(form->DosyaAc(a));
    EXPECT_EQ(form->recentFiles(), (QStringList { a, c, b }));
    EXPECT_EQ(captions(), (QStringList { "&1 " + a, "&2 " + c, "&3 " + b }));
    EXPECT_TRUE(form->sonAcilanlar()->menuAction()->isEnabled());
}

TEST_F(Recent, KeepsTheLastEight)
{
    QStringList opened;
    for (int i = 0; i < 10; ++i) {
        opened.prepend(picture(QStringLiteral("p%1.png").arg(i)));
        ASSERT_TRUE(form->DosyaAc(opened.first()));
    }
    EXPECT_EQ(form->recentFiles(), opened.mid(0, 8));
    EXPECT_EQ(captions().size(), 8);
    EXPECT_EQ(captions().last(), "&8 " + opened[7]);
}

TEST_F(Recent, AFailedOpenOrSaveAddsNothing)
{
    const QString bad = dir.filePath("bozuk.png");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    EXPECT_FALSE(form->DosyaAc(bad));
    EXPECT_FALSE(form->DosyaKaydet(dir.filePath("no/such/folder/x.png")));
    EXPECT_TRUE(form->recentFiles().isEmpty());
}

TEST_F(Recent, KeptBetweenRuns)
{
    const QString a = picture("a.png"), b = picture("b.png");
    form->DosyaAc(a);
    form->DosyaAc(b);
    form.reset();
    form = std::make_unique<TAnaForm>();
    EXPECT_EQ(form->recentFiles(), (QStringList { b, a }));
    EXPECT_EQ(captions(), (QStringList { "&1 " + b, "&2 " + a }));
}

TEST_F(Recent, ARelativePathIsKeptAsAFullOne)
{
    const QString a = picture("a.png");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const bool opened = form->DosyaAc("a.png");
    QDir::setCurrent(before);
    ASSERT_TRUE(opened);
    EXPECT_EQ(form->recentFiles(), QStringList { a });
}

TEST_F(Recent, AnAmpersandInThePathShowsAsItIs)
{
    const QString a = picture("ev & bahçe.png");
    form->DosyaAc(a);
    EXPECT_EQ(captions(), QStringList { "&1 " + QString(a).replace("&", "&&") });
}

TEST_F(Recent, ChoosingAnEntryOpensItAndMovesItFirst)
{
    const QString a = picture("a.png"), b = picture("b.png");
    form->DosyaAc(a);
    form->DosyaAc(b);
    form->tuval()->YeniBos(10, 10);
    form->sonAcilanlar()->actions().at(1)->trigger(); // a
    EXPECT_EQ(form->dosya(), a);
    EXPECT_EQ(form->tuval()->Vodra().Width(), 3);
    EXPECT_EQ(form->recentFiles(), (QStringList { a, b }));
    EXPECT_TRUE(dialogs->asked().empty());
}

// Gone, or there but no longer a picture: the open's own message, the document as it was, and
// the entry leaves the list while the others stay.
TEST_F(Recent, AnEntryThatNoLongerOpensIsReportedAndDropped)
{
    for (bool gone : { true, false }) {
        SCOPED_TRACE(gone ? "gone" : "not a picture");
        const QString a = picture("a.png"), b = picture("b.png");
        form->DosyaAc(a);
        form->DosyaAc(b);
        form->tuval()->YeniBos(10, 10);
        if (gone) {
            ASSERT_TRUE(QFile::remove(a));
        } else {
            QFile file(a);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("bozuk");
        }
        dialogs->clearLog();
        form->sonAcilanlar()->actions().at(1)->trigger();
        ASSERT_EQ(dialogs->asked().size(), 1u);
        EXPECT_TRUE(dialogs->asked()[0].text.startsWith("Açılamadı: " + a + "\r\n"))
            << dialogs->asked()[0].text.toStdString();
        EXPECT_EQ(dialogs->asked()[0].flags, MB_ICONERROR);
        EXPECT_EQ(form->recentFiles(), QStringList { b });
        EXPECT_EQ(captions(), QStringList { "&1 " + b });
        EXPECT_EQ(form->tuval()->Vodra().Width(), 10);
        EXPECT_EQ(form->dosya(), b) << "the document as it was";
        clearSettings();
    }
}

TEST_F(Recent, ChoosingAnEntryAsksAboutUnsavedChangesFirst)
{
    const QString a = picture("a.png");
    form->DosyaAc(a);
    form->tuval()->YeniBos(10, 10);
    form->tuval()->SetDegistiMi(true);
    dialogs->answerMessageBox(IDCANCEL);
    form->sonAcilanlar()->actions().at(0)->trigger();
    EXPECT_EQ(dialogs->kinds(), std::vector<DialogKind> { DialogKind::MessageBox });
    EXPECT_EQ(form->tuval()->Vodra().Width(), 10);
    EXPECT_EQ(form->recentFiles(), QStringList { a });
}

// ---- where the dialogs start -----------------------------------------------------------------

TEST_F(Recent, WithNothingUsedYetTheDialogsStartAtHome)
{
    dialogs->cancelOpenFile();
    form->MiAc(nullptr);
    dialogs->cancelSaveFile();
    form->MiFarkliKaydet(nullptr);
    ASSERT_EQ(dialogs->asked().size(), 2u);
    EXPECT_EQ(dialogs->asked()[0].request.directory, QDir::homePath());
    EXPECT_EQ(dialogs->asked()[1].request.directory, QDir::homePath());
}

TEST_F(Recent, TheDialogsStartInTheFolderOfTheCurrentFile)
{
    const QString a = picture("tatil/deniz.png");
    form->DosyaAc(a);
    dialogs->cancelOpenFile();
    form->MiAc(nullptr);
    dialogs->cancelSaveFile();
    form->MiFarkliKaydet(nullptr);
    ASSERT_EQ(dialogs->asked().size(), 2u);
    EXPECT_EQ(dialogs->asked()[0].request.directory, folderOf(a));
    EXPECT_EQ(dialogs->asked()[1].request.directory, folderOf(a));
    EXPECT_EQ(dialogs->asked()[1].request.fileName, "deniz");
}

// Untitled, the dialogs start where a file was last chosen in them or opened or saved, also in
// the next run.
TEST_F(Recent, UntitledTheyStartInTheLastFolderUsed)
{
    const QString a = picture("bir/a.png");
    form->DosyaAc(a);
    dialogs->answerInputQuery({ "5", "5" }); // untitled again
    form->MiYeni(nullptr);
    dialogs->cancelOpenFile();
    form->MiAc(nullptr);
    ASSERT_EQ(dialogs->asked(DialogKind::OpenFile).size(), 1u);
    EXPECT_EQ(dialogs->asked(DialogKind::OpenFile)[0].request.directory, folderOf(a));

    QDir().mkpath(dir.filePath("iki"));
    const QString saved = dir.filePath("iki/yeni.png");
    dialogs->answerSaveFile(saved);
    form->MiFarkliKaydet(nullptr);
    dialogs->answerInputQuery({ "5", "5" });
    form->MiYeni(nullptr);
    form.reset();
    form = std::make_unique<TAnaForm>();
    dialogs->clearLog();
    dialogs->cancelSaveFile();
    form->MiFarkliKaydet(nullptr);
    dialogs->cancelOpenFile();
    form->MiAc(nullptr);
    ASSERT_EQ(dialogs->asked().size(), 2u);
    EXPECT_EQ(dialogs->asked()[0].request.directory, folderOf(saved));
    EXPECT_EQ(dialogs->asked()[1].request.directory, folderOf(saved));
}

// A folder chosen in the open dialog counts as used even when the file there does not open.
TEST_F(Recent, AFolderChosenInTheOpenDialogCountsAsUsed)
{
    QDir().mkpath(dir.filePath("uc"));
    dialogs->answerOpenFile(dir.filePath("uc/yok.png"));
    form->MiAc(nullptr);
    dialogs->clearLog();
    dialogs->cancelOpenFile();
    form->MiAc(nullptr);
    ASSERT_EQ(dialogs->asked(DialogKind::OpenFile).size(), 1u);
    EXPECT_EQ(dialogs->asked(DialogKind::OpenFile)[0].request.directory, dir.filePath("uc"));
    EXPECT_TRUE(form->recentFiles().isEmpty());
}

// ---- a settings file that is not as this program writes it ------------------------------------

// Larger than 1 MB (a 200 MB one took start-up 55 s and 2 GB), or not parsing: set aside whole,
// for the user to look at, and the program starts with the defaults and writes afresh.
TEST_F(Recent, AnOversizedOrUnparsableSettingsFileIsSetAside)
{
    const QString a = picture("a.png");
    const QByteArray listing = "[General]\nSonAcilanlar=" + QFile::encodeName(a) + "\n";
    const QByteArray oversized = listing + "Dolgu=" + QByteArray(1 << 20, 'x') + "\n";
    const QByteArray unparsable = listing + "a line without an equals sign\n";
    for (const QByteArray& bad : { oversized, unparsable }) {
        SCOPED_TRACE(bad.size() > 1000 ? "oversized" : "unparsable");
        form.reset();
        writeFile(settingsFile(), bad);
        QFile::remove(settingsFile() + ".unreadable");
        form = std::make_unique<TAnaForm>();
        EXPECT_TRUE(form->recentFiles().isEmpty());
        EXPECT_EQ(fileBytes(settingsFile() + ".unreadable"), bad) << "not set aside whole";
        const QString b = picture("b.png");
        ASSERT_TRUE(form->DosyaAc(b));
        EXPECT_EQ(recentInTheFile(), QStringList { b });
    }
}

// Whatever the file holds, the list shows at most eight entries of at most 4096 bytes.
TEST_F(Recent, TheListReadIsBounded)
{
    form.reset();
    QStringList stored;
    for (int i = 0; i < 12; ++i)
        stored << (i == 1 ? "/" + QString(5000, 'u') + ".png" : QStringLiteral("/p%1.png").arg(i));
    QSettings(settingsFile(), QSettings::IniFormat).setValue("SonAcilanlar", stored);
    form = std::make_unique<TAnaForm>();
    QStringList expected = stored;
    expected.removeAt(1);
    EXPECT_EQ(form->recentFiles(), expected.mid(0, 8));
    EXPECT_EQ(captions().size(), 8);
}

// ---- the settings lock ------------------------------------------------------------------------

// An instance killed while making the lock leaves it empty: it is cleared as soon as the window
// is made, and the settings are read and written as ever.
TEST_F(Recent, AnEmptyLockLeftByAKilledInstanceIsCleared)
{
    const QString a = picture("a.png");
    form->DosyaAc(a);
    form.reset();
    writeFile(settingsLock(), {});
    const utimbuf longAgo { std::time(nullptr) - 60, std::time(nullptr) - 60 };
    ASSERT_EQ(::utime(QFile::encodeName(settingsLock()).constData(), &longAgo), 0);
    form = std::make_unique<TAnaForm>();
    EXPECT_FALSE(QFile::exists(settingsLock())) << "the abandoned lock is still there";
    EXPECT_EQ(form->recentFiles(), QStringList { a });
    const QString b = picture("b.png");
    ASSERT_TRUE(form->DosyaAc(b));
    EXPECT_EQ(recentInTheFile(), (QStringList { b, a }));
}

// While another instance holds the lock, opening goes on and its entry is shown at once; the
// file is written once the lock is free. A lock just made empty counts as held for a moment.
TEST_F(Recent, AWriteWaitsForTheLockWithoutMakingTheWindowWait)
{
    const QString a = picture("a.png"), b = picture("b.png");
    form->DosyaAc(a);
    for (bool emptyLock : { false, true }) {
        SCOPED_TRACE(emptyLock ? "a lock just made empty" : "another instance's lock");
        std::unique_ptr<LockHolder> holder;
        if (emptyLock)
            writeFile(settingsLock(), {});
        else
            holder = std::make_unique<LockHolder>();
        const QString opened = emptyLock ? a : b;
        ASSERT_TRUE(form->DosyaAc(opened));
        EXPECT_EQ(form->recentFiles().value(0), opened);
        EXPECT_NE(recentInTheFile().value(0), opened) << "written under another's lock";
        if (holder)
            holder->letGo();
        EXPECT_TRUE(QTest::qWaitFor([&] { return recentInTheFile().value(0) == opened; }, 10000))
            << "never written";
    }
}

// The window is made while another instance writes: it waits a moment at most and reads the
// file, which writers replace whole.
TEST_F(Recent, AWindowMadeWhileTheLockIsHeldReadsTheSettings)
{
    const QString a = picture("a.png");
    form->DosyaAc(a);
    form.reset();
    LockHolder holder;
    form = std::make_unique<TAnaForm>();
    EXPECT_EQ(form->recentFiles(), QStringList { a });
}

} // namespace
