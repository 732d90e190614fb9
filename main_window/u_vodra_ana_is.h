// SPDX-License-Identifier: GPL-3.0-or-later
// The state of the window's long work (TAnaForm::LongWork), shared by the files that build the
// window and run the work.
#pragma once

#include "platform_background_work.h"
#include "platform_held_input.h"
#include "platform_wait_cursor.h"
#include "u_vodra_ana.h"

#include <functional>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QTimer>

// At most one piece of work at a time; what is held and what waits for it to end.
struct TAnaForm::LongWork {
    BackgroundWorker worker; // for the window's whole life
    std::unique_ptr<WaitCursor> wait;
    std::unique_ptr<InputHold> hold;
    QElapsedTimer clock; // since the work started
    QTimer ticker; // follows a worker thread's progress
    bool running = false;
    std::vector<std::function<void()>> afterwards;
};
