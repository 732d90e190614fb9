// SPDX-License-Identifier: GPL-3.0-or-later
// A real canvas widget with counters on its three events, mouse helpers that go through Qt's
// event delivery, and one checkState() that checks every observable of the history at once.
#pragma once

#include <gtest/gtest.h>

#include "bitmap_compare.h"
#include "u_vodra_islem.h"
#include "u_vodra_tuval.h"

#include <cstdio>
#include <string>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QRegion>
#include <QTest>

inline std::string colorName(TColor c)
{
    char text[16];
    std::snprintf(text, sizeof text, "$%06X", unsigned(c) & 0xFFFFFFu);
    return text;
}

// Different colour in every pixel, so misplaced copies show.
inline TColor patternColor(int x, int y)
{
    return RGBColor((x * 37) & 0xFF, (y * 53) & 0xFF, (x * 11 + y * 7) & 0xFF);
}

inline std::unique_ptr<TBitmap> patternBitmap(int w, int h)
{
    auto b = BosBitmap(w, h, clWhite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->Canvas().SetPixel(x, y, patternColor(x, y));
    return b;
}

// Every 32-bit word differs from its neighbours, alpha included, so a word put back wrong or
// left out shows.
inline std::unique_ptr<TBitmap> wordPattern(int w, int h)
{
    auto b = BosBitmap(w, h, clWhite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetWordAt(*b, x, y, std::uint32_t(x * 2654435761u + y * 40503u));
    return b;
}

struct Expected {
    int undo = 0;
    int redo = 0;
    bool modified = false;
    int degisim = 0; // OnDegisim calls since the last check
    int imlec = 0; // OnImlec calls since the last check
    int renk = 0; // OnRenkAlindi calls since the last check
};

class CanvasTest : public ::testing::Test {
protected:
    TVodraTuval tuval;
    int degisim = 0;
    int imlec = 0;
    int renk = 0;
    Qt::MouseButtons held;

    CanvasTest()
    {
        tuval.OnDegisim = [this](QObject* sender) {
            EXPECT_EQ(sender, &tuval);
            ++degisim;
        };
        tuval.OnImlec = [this](QObject* sender) {
            EXPECT_EQ(sender, &tuval);
            ++imlec;
        };
        tuval.OnRenkAlindi = [this](QObject* sender) {
            EXPECT_EQ(sender, &tuval);
            ++renk;
        };
    }

    // A fresh document of w x h, history empty, counters at zero.
    void start(int w, int h, TColor background = clWhite)
    {
        tuval.ResmiAta(BosBitmap(w, h, background));
        resetCounters();
    }
    void start(std::unique_ptr<TBitmap> image)
    {
        tuval.ResmiAta(std::move(image));
        resetCounters();
    }
    void resetCounters() { degisim = imlec = renk = 0; }

    void checkState(const Expected& e, const std::string& step = {})
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(tuval.undoCount(), e.undo) << "undo steps";
        EXPECT_EQ(tuval.redoCount(), e.redo) << "redo steps";
        EXPECT_EQ(tuval.GeriAlinabilir(), e.undo > 0);
        EXPECT_EQ(tuval.Yinelenebilir(), e.redo > 0);
        EXPECT_EQ(tuval.DegistiMi(), e.modified) << "modified flag";
        EXPECT_EQ(degisim, e.degisim) << "OnDegisim calls";
        EXPECT_EQ(imlec, e.imlec) << "OnImlec calls";
        EXPECT_EQ(renk, e.renk) << "OnRenkAlindi calls";
        EXPECT_EQ(tuval.width(), tuval.Vodra().Width() * tuval.Zum()) << "widget width";
        EXPECT_EQ(tuval.height(), tuval.Vodra().Height() * tuval.Zum()) << "widget height";
        resetCounters();
    }

    // ---- mouse, in control pixels, through Qt's delivery to the widget -------------------------
    void press(
        int x, int y, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        held |= button;
        if (x == 0 && y == 0) // QTest would move a null point to the centre
            send(QEvent::MouseButtonPress, x, y, button, mods);
        else
            QTest::mousePress(&tuval, button, mods, QPoint(x, y));
    }
    void release(
        int x, int y, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        held &= ~Qt::MouseButtons(button);
        if (x == 0 && y == 0)
            send(QEvent::MouseButtonRelease, x, y, button, mods);
        else
            QTest::mouseRelease(&tuval, button, mods, QPoint(x, y));
    }
    // QTest's own move has no modifiers and, with no button held, moves the real cursor instead.
    void move(int x, int y, Qt::KeyboardModifiers mods = {})
    {
        send(QEvent::MouseMove, x, y, Qt::NoButton, mods);
    }
    void drag(int x1, int y1, int x2, int y2, Qt::MouseButton button = Qt::LeftButton,
        Qt::KeyboardModifiers mods = {})
    {
        press(x1, y1, button, mods);
        move(x2, y2, mods);
        release(x2, y2, button, mods);
    }

    TColor at(int x, int y) const { return PikselRengi(tuval.Vodra(), x, y); }

private:
    void send(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers mods)
    {
        const QPointF local(x, y);
        QMouseEvent event(type, local, tuval.mapToGlobal(local), button, held, mods);
        QApplication::sendEvent(&tuval, &event);
    }
};

// ---- what the widget paints ------------------------------------------------------------------

inline constexpr QRgb untouched = 0xFFFF00FF; // what a render target held before painting

inline std::string hex(QRgb v)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", v & 0xFFFFFFu);
    return text;
}

// The widget's region painted into an image (region.topLeft() lands at (0, 0)), at a device
// pixel ratio.
inline QImage renderRegion(QWidget& w, const QRect& region, qreal dpr = 1)
{
    QImage image((QSizeF(region.size()) * dpr).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(untouched);
    w.render(&image, QPoint(), QRegion(region));
    return image;
}

#define EXPECT_COLOR(actual, expected) EXPECT_EQ(colorName(actual), colorName(expected))
#define ASSERT_COLOR(actual, expected) ASSERT_EQ(colorName(actual), colorName(expected))
