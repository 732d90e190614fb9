// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse events delivered to a widget as Qt delivers them, carrying the buttons held so far.
// QTest's own move carries no buttons and, with none held, moves the real cursor instead.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

class WidgetMouse {
public:
    explicit WidgetMouse(QWidget* target)
        : target(target)
    {
    }

    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        held |= button;
        send(QEvent::MouseButtonPress, at, button, mods);
    }
    void move(QPoint at, Qt::KeyboardModifiers mods = {})
    {
        send(QEvent::MouseMove, at, Qt::NoButton, mods);
    }
    void release(
        QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        held &= ~Qt::MouseButtons(button);
        send(QEvent::MouseButtonRelease, at, button, mods);
    }
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
        Qt::KeyboardModifiers mods = {})
    {
        press(from, button, mods);
        move(to, mods);
        release(to, button, mods);
    }

private:
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods)
    {
        const QPointF local(at);
        QMouseEvent event(type, local, target->mapToGlobal(local), button, held, mods);
        QApplication::sendEvent(target, &event);
    }

    QWidget* target;
    Qt::MouseButtons held;
};
