// SPDX-License-Identifier: GPL-3.0-or-later
#include "u_vodra_bicimler.h"

#include "platform_picture_formats.h"

#include <QStringList>

namespace {

// Builds the file dialogs' filter strings and the list of format names by walking pictureFormats()
// on each call, in its order and with no state kept here. Extensions carry their leading dot, so
// an asterisk in front is enough to make a pattern.
QString pattern(QStringView extension) { return u'*' + extension.toString(); }

// "desc (a;b)|a;b", a filter's entry.
QString filterEntry(const QString& description, const QStringList& patterns)
{
    const QString joined = patterns.join(u';');
    return description + QStringLiteral(" (") + joined + QStringLiteral(")|") + joined;
}

} // namespace

QString openDialogFilter()
{
    QStringList patterns;
    for (const PictureFormat& format : pictureFormats()) {
        for (QStringView extension : format.extensions)
            patterns << pattern(extension);
    }
    return filterEntry(QStringLiteral("Resimler"), patterns) + u'|'
        + filterEntry(QStringLiteral("Tüm dosyalar"), { QStringLiteral("*.*") });
}

QString saveDialogFilter()
{
    QStringList entries;
    for (const PictureFormat& format : pictureFormats()) {
        if (format.encoder)
            entries << filterEntry(
                format.dialogLabel.toString(), { pattern(format.extensions[0]) });
    }
    return entries.join(u'|');
}

QString saveDialogDefaultExtension()
{
    // Same test and order as in saveDialogFilter, so the result belongs to that filter's first
    // entry; with no encoder at all it is empty.
    for (const PictureFormat& format : pictureFormats()) {
        if (format.encoder)
            return format.extensions[0].mid(1).toString();
    }
    return {};
}

QString offeredFormatNames()
{
    QStringList names;
    for (const PictureFormat& format : pictureFormats()) {
        if (format.offered)
            names << format.name.toString();
    }
    // With PNG, JPEG and BMP, BMP is taken off and the other two are joined before it; a single
    // name leaves the list empty and is returned alone.
    const QString last = names.isEmpty() ? QString() : names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" ve ") + last;
}
