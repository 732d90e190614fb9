// File > Son açılanlar and the folder the open and save dialogs start in, kept in the user's
// settings: newest first, at most eight, a picture that no longer opens reported and dropped.
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

void clearSettings()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vodra", "Vodra").clear();
}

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

} // namespace
