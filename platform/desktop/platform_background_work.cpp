#include "platform_background_work.h"

#include <utility>

BackgroundWork::BackgroundWork(std::function<void()> work, Finished whenFinished)
    : finished(std::move(whenFinished))
{
    thread = std::thread([this, work = std::move(work)] {
        std::exception_ptr error;
        {
            const ProgressScope scope(workProgress);
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        }
        // Queued to this object's thread; dropped by Qt if the object is gone by then.
        QMetaObject::invokeMethod(
            this, [this, error] { ended(error); }, Qt::QueuedConnection);
    });
}

BackgroundWork::~BackgroundWork()
{
    workProgress.requestStop();
    if (thread.joinable())
        thread.join();
}

void BackgroundWork::ended(std::exception_ptr error)
{
    thread.join(); // everything the work wrote is visible from here on
    finished(error);
}
