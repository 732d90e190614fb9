// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

// Qt keeps override cursors on a stack, so a guard pops only if it pushed; otherwise it would
// remove an outer guard's cursor.
WaitCursor::WaitCursor(bool show)
    : shown(show)
{
    if (shown)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor()
{
    if (shown)
        QGuiApplication::restoreOverrideCursor();
}

bool waitCursorShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}
