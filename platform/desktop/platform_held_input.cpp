// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_held_input.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {

bool isEscape(const QEvent& event)
{
    const auto type = event.type();
    return (type == QEvent::KeyPress || type == QEvent::KeyRelease)
        && static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape;
}

} // namespace

bool isHeldInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

InputHold::InputHold(std::function<void()> escape)
    : onEscape(std::move(escape))
{
    QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold()
{
    QCoreApplication::instance()->removeEventFilter(this);
    for (auto& [window, event] : held)
        if (window)
            QCoreApplication::postEvent(window, event.release());
}

// Input reaches a window (QWindow) before any of its widgets, and the window hands it on to the
// widget under the pointer or with the focus: held there, and posted there again, it takes the
// same way later, shortcuts included.
bool InputHold::eventFilter(QObject* watched, QEvent* event)
{
    // A shortcut is matched before its key press arrives, by asking the window or its focused
    // widget whether it overrides it: taken as overridden, the key press comes and is held, and
    // is matched when it is posted again.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // Only what comes from the window system: a window the program closes itself, or events
    // it sends, go through.
    if (!event->spontaneous() || !qobject_cast<QWindow*>(watched))
        return false;
    if (isEscape(*event)) {
        if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            onEscape();
        event->accept();
        return true;
    }
    if (!isHeldInput(event->type()))
        return false;
    held.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
    return true;
}
