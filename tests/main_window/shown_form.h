// SPDX-License-Identifier: GPL-3.0-or-later
// A main window shown on the offscreen platform, active, with scripted dialogs, for widget tests.
#pragma once

#include <gtest/gtest.h>

#include "scripted_dialogs.h"
#include "u_vodra_ana.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>
#include <vector>

// Every button of the tool column can be brought into view and clicked, and the whole column
// width shows: the column scrolls when the window is too short for it.
inline void expectToolColumnReachable(TAnaForm& form)
{
    QScrollArea* column = form.aracKaydirma();
    EXPECT_GE(column->viewport()->width(), form.araclar()->width()) << "the column is cut";
    std::vector<QToolButton*> buttons;
    for (int i = 0; i < ARAC_SAYISI; ++i)
        buttons.push_back(form.aracDugme(i));
    for (int j = 0; j < 4; ++j)
        buttons.push_back(form.kalinlikDugme(j));
    for (int j = 0; j < 3; ++j)
        buttons.push_back(form.kipDugme(j));
    buttons.push_back(form.aracDugme(arCizgi)); // the line ends work for the line tool only
    for (int j = 0; j < 3; ++j)
        buttons.push_back(form.ucDugme(j));
    for (QToolButton* button : buttons) {
        SCOPED_TRACE(button->text().toStdString() + button->toolTip().toStdString());
        column->ensureWidgetVisible(button, 0, 0);
        QApplication::processEvents();
        const QRect shown(button->mapTo(column->viewport(), QPoint()), button->size());
        EXPECT_TRUE(column->viewport()->rect().contains(shown))
            << "at " << shown.x() << "," << shown.y() << " in a view of "
            << column->viewport()->height();
        const QRect onWindow(button->mapTo(&form, QPoint()), button->size());
        EXPECT_TRUE(form.rect().contains(onWindow));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(button->isChecked());
    }
}

class ShownForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TAnaForm>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // A modified document would ask before closing; the tests leave without closing.
        form.reset();
    }

    TVodraTuval& tuval() const { return *form->tuval(); }
    QWidget* viewport() const { return form->kaydirma()->viewport(); }
    QScrollBar* hbar() const { return form->kaydirma()->horizontalScrollBar(); }
    QScrollBar* vbar() const { return form->kaydirma()->verticalScrollBar(); }
    QString panel(int i) const { return form->durumPaneli(i)->text(); }
    // The canvas's top-left corner in the scroll box's client (viewport) coordinates.
    QPoint canvasOrigin() const { return form->tuval()->mapTo(viewport(), QPoint(0, 0)); }
    // A wheel event at a point of target; angle, when given, replaces the vertical delta.
    void wheel(QWidget* target, QPoint at, int delta, Qt::KeyboardModifiers modifiers,
        QPoint angle = {}) const
    {
        if (angle.isNull())
            angle = QPoint(0, delta);
        QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), angle,
            Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
    // Opens the menu that holds the item with this caption ("&" included) and clicks the item.
    void choose(const QString& caption) const
    {
        for (QAction* menu : form->menu()->actions())
            for (QAction* item : menu->menu()->actions())
                if (item->text() == caption) {
                    Q_EMIT menu->menu()->aboutToShow();
                    item->trigger();
                    return;
                }
        ADD_FAILURE() << "no menu item " << caption.toStdString();
    }

    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    std::unique_ptr<TAnaForm> form;
};
