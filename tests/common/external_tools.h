// SPDX-License-Identifier: GPL-3.0-or-later
// Other programs the tests run: a test that needs one that is not installed skips, and pages of
// a printed PDF come back as pixels through pdftoppm (poppler-utils).
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#define SKIP_UNLESS_INSTALLED(program)                                                             \
    if (QStandardPaths::findExecutable(QStringLiteral(program)).isEmpty())                         \
    GTEST_SKIP() << program " is not installed"

// The first page of the PDF at dpi pixels per inch; a null image if pdftoppm could not render it.
inline QImage renderPdfPage(const QString& pdf, int dpi)
{
    const QString stem = pdf + QStringLiteral("-page");
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
            QStringLiteral("-singlefile"), pdf, stem });
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitStatus() != QProcess::NormalExit
        || pdftoppm.exitCode() != 0)
        return {};
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}
