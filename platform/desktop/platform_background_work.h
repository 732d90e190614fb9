// SPDX-License-Identifier: GPL-3.0-or-later
// Long work on a thread of its own, so that the windows stay live while it runs: a picture
// decoded or encoded. One thread runs one piece of work at a time for the program's whole life,
// so that a piece of work costs no thread of its own (a stack, an allocator arena) just when
// memory may be short. The work may touch no widget; what it makes is handed over once it has
// ended.
#pragma once

#include "platform_progress.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QObject>

class BackgroundWorker : public QObject {
public:
    // What the work threw, null when it ended well.
    using Finished = std::function<void(std::exception_ptr error)>;

    // Starts the thread and waits until it is ready for work.
    BackgroundWorker();
    // Asks the running work to stop, waits for it, and ends the thread; a finished not yet run
    // is not run.
    ~BackgroundWorker() override;
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Runs work on the thread with a new progress() installed there (ProgressScope); finished
    // runs later on the calling thread, from its event loop. One piece at a time: only once
    // finished has run may the next be given.
    void run(std::function<void()> work, Finished finished);
    bool busy() const { return current != nullptr; }
    // Of the work running; only while busy().
    WorkProgress& progress() { return *current; }

private:
    void loop();
    void ended(std::exception_ptr error);

    std::unique_ptr<WorkProgress> current; // the user's thread's; the worker reads it
    Finished finished;
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> pending; // guarded by mutex
    bool ready = false; // guarded by mutex
    bool quitting = false; // guarded by mutex
    std::thread thread;
};
