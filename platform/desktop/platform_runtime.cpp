// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_runtime.h"

#include <cmath>

#include <QFileInfo>
#include <QLocale>

// Helpers for turning typed text into numbers and for cutting up paths; both number parsers trim
// first and hand back def when Qt reports failure. Base 10 is fixed, so "010" gives 10 and "0x10"
// gives def.
int StrToIntDef(const QString& text, int def)
{
    bool ok = false;
    const int value = Trim(text).toInt(&ok, 10);
    return ok ? value : def;
}

double StrToFloatDef(const QString& text, double def)
{
    QLocale locale;
    // Without this option an English locale would read "1,234" as 1234 instead of giving def.
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(Trim(text), &ok);
    return ok && std::isfinite(value) ? value : def;
}

QString IntToStr(int value) { return QString::number(value); }

QString Trim(const QString& text) { return text.trimmed(); }

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString ExtractFileName(const QString& path)
{
    // With no slash lastIndexOf gives -1, so mid starts at 0 and returns the whole text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ChangeFileExt(const QString& path, const QString& extension)
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before nameStart belongs to a folder: "/a.b/file" keeps its whole path and gets the
    // extension appended.
    const QString stem = dot >= nameStart ? path.left(dot) : path;
    return stem + extension;
}
