// SPDX-License-Identifier: GPL-3.0-or-later
// File > Son açılanlar, the last eight pictures opened or saved, and the folder the open and
// save dialogs start in; both kept in the user's settings between runs (u_vodra_ayarlar.h).
#include "u_vodra_ana.h"

#include "platform_application.h"
#include "u_vodra_ayarlar.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

namespace {

constexpr int SON_ACILAN_SAYISI = 8;
constexpr qsizetype maxPathBytes = 4096; // PATH_MAX: no path of a file that opens is longer
const QString SON_ACILANLAR = QStringLiteral("SonAcilanlar");
const QString SON_KLASOR = QStringLiteral("SonKlasor");

QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

bool isKeptPath(const QString& path)
{
    return !path.isEmpty() && QFile::encodeName(path).size() <= maxPathBytes;
}

// "&3 /home/ayse/Resimler/deniz.png": the number is the access key; an "&" of the path shows.
QString recentCaption(int index, const QString& path)
{
    return QStringLiteral("&%1 ").arg(index + 1)
        + QDir::toNativeSeparators(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// Whatever the settings file holds, at most eight paths of at most maxPathBytes.
QStringList TAnaForm::recentFiles() const
{
    QStringList paths;
    for (const QString& path : settings->value(SON_ACILANLAR).toStringList()) {
        if (paths.size() < SON_ACILAN_SAYISI && isKeptPath(path))
            paths.append(path);
    }
    return paths;
}

void TAnaForm::storeRecentFiles(const QStringList& paths)
{
    settings->setValue(SON_ACILANLAR, paths.mid(0, SON_ACILAN_SAYISI));
    rebuildRecentMenu();
}

void TAnaForm::usedFile(const QString& path)
{
    const QString full = absolute(path);
    if (!isKeptPath(full))
        return;
    QStringList paths = recentFiles();
    paths.removeAll(full);
    paths.prepend(full);
    storeRecentFiles(paths);
    usedFolder(full);
}

void TAnaForm::usedFolder(const QString& path)
{
    const QString folder = QFileInfo(absolute(path)).absolutePath();
    if (isKeptPath(folder))
        settings->setValue(SON_KLASOR, folder);
}

QString TAnaForm::dialogStartFolder() const
{
    if (!FDosya.isEmpty())
        return QFileInfo(absolute(FDosya)).absolutePath();
    const QString last = settings->value(SON_KLASOR).toString();
    return isKeptPath(last) && QFileInfo(last).isDir() ? last : QDir::homePath();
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
