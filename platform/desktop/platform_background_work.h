// One piece of long work on a thread of its own, so that the windows stay live while it runs:
// a picture decoded or encoded. The work may touch no widget; what it makes is handed over when
// it has ended.
#pragma once

#include "platform_progress.h"

#include <exception>
#include <functional>
#include <thread>

#include <QObject>

class BackgroundWork : public QObject {
public:
    // What the work threw, null when it ended well.
    using Finished = std::function<void(std::exception_ptr error)>;

    // Starts work at once on its own thread, with progress() installed there (ProgressScope).
    // finished runs later on the calling thread, from its event loop, after the thread has ended;
    // it is not run when this object is destroyed first.
    BackgroundWork(std::function<void()> work, Finished finished);
    // Asks the work to stop and waits for its thread.
    ~BackgroundWork() override;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    WorkProgress& progress() { return workProgress; }

private:
    void ended(std::exception_ptr error);

    WorkProgress workProgress;
    Finished finished;
    std::thread thread;
};
