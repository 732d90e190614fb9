// File > Son açılanlar, the last eight pictures opened or saved, and the folder the open and
// save dialogs start in; both kept in the user's settings between runs.
#include "u_vodra_ana.h"

#include "platform_application.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include <memory>

namespace {

constexpr int SON_ACILAN_SAYISI = 8;
const QString SON_ACILANLAR = QStringLiteral("SonAcilanlar");
const QString SON_KLASOR = QStringLiteral("SonKlasor");

// ~/.config/Vodra/Vodra.conf on Linux.
std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
        QStringLiteral("Vodra"), QStringLiteral("Vodra"));
}

QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// "&3 /home/ayse/Resimler/deniz.png": the number is the access key; an "&" of the path shows.
QString recentCaption(int index, const QString& path)
{
    return QStringLiteral("&%1 ").arg(index + 1)
        + QDir::toNativeSeparators(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

QStringList TAnaForm::recentFiles() const
{
    return userSettings()->value(SON_ACILANLAR).toStringList().mid(0, SON_ACILAN_SAYISI);
}

void TAnaForm::storeRecentFiles(const QStringList& paths)
{
    userSettings()->setValue(SON_ACILANLAR, paths.mid(0, SON_ACILAN_SAYISI));
    rebuildRecentMenu();
}

void TAnaForm::usedFile(const QString& path)
{
    QStringList paths = recentFiles();
    const QString full = absolute(path);
    paths.removeAll(full);
    paths.prepend(full);
    storeRecentFiles(paths);
    usedFolder(full);
}

void TAnaForm::usedFolder(const QString& path)
{
    userSettings()->setValue(SON_KLASOR, QFileInfo(absolute(path)).absolutePath());
}

QString TAnaForm::dialogStartFolder() const
{
    if (!FDosya.isEmpty())
        return QFileInfo(absolute(FDosya)).absolutePath();
    const QString last = userSettings()->value(SON_KLASOR).toString();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void TAnaForm::buildRecentMenu(QMenu* fileMenu)
{
    recentMenu = new QMenu(QStringLiteral("Son açılanlar"), this);
    fileMenu->addMenu(recentMenu);
    rebuildRecentMenu();
}

void TAnaForm::rebuildRecentMenu()
{
    recentMenu->clear();
    const QStringList paths = recentFiles();
    for (int i = 0; i < paths.size(); ++i) {
        QAction* item = recentMenu->addAction(recentCaption(i, paths[i]));
        const QString path = paths[i];
        connect(
            item, &QAction::triggered, this, reportingErrors([this, path] { MiSonAcilan(path); }));
    }
    recentMenu->menuAction()->setEnabled(!paths.isEmpty());
}

// A picture that no longer opens (gone, moved, unreadable) is shown as any failed open is, and
// leaves the list; one whose opening was stopped stays.
void TAnaForm::MiSonAcilan(const QString& Dosya)
{
    if (!DegisiklikleriSor())
        return;
    if (openFile(Dosya) != OpenOutcome::Failed)
        return;
    QStringList paths = recentFiles();
    paths.removeAll(Dosya);
    storeRecentFiles(paths);
}
