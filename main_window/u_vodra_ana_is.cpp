// SPDX-License-Identifier: GPL-3.0-or-later
// Long work with the window live: opens and saves on a worker thread, whole-picture operations on
// this thread with the window repainting at each report; the wait cursor, the user's input held
// until the work has ended, the progress bar once it has run 0.4 s, and Esc to stop a read or a
// write.
#include "u_vodra_ana_is.h"

#include "platform_progress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>

#include <utility>

namespace {

constexpr qint64 UZUN_IS_MS = 400; // work shorter than this shows only the wait cursor
constexpr int ILERLEME_ARALIGI_MS = 50; // how often the bar and the view follow the work

} // namespace

// A whole-picture operation's reports, on this thread: past 0.4 s the bar follows them and the
// window handles its events (input is held), at most every ILERLEME_ARALIGI_MS.
class WindowProgress : public WorkProgress {
public:
    explicit WindowProgress(TAnaForm& form)
        : form(form)
    {
        sinceRepaint.start();
    }

private:
    void reported() override
    {
        if (sinceRepaint.elapsed() < ILERLEME_ARALIGI_MS)
            return;
        sinceRepaint.restart();
        form.showWorkShare(share());
        if (form.longWork->clock.elapsed() >= UZUN_IS_MS)
            QCoreApplication::processEvents();
    }

    TAnaForm& form;
    QElapsedTimer sinceRepaint;
};

TAnaForm::~TAnaForm() = default;

bool TAnaForm::workRunning() const { return longWork->running; }

void TAnaForm::afterWork(std::function<void()> call)
{
    if (longWork->running)
        longWork->afterwards.push_back(std::move(call));
    else
        call();
}

void TAnaForm::startWork(
    std::function<void()> work, std::function<void(std::exception_ptr)> finished)
{
    if (longWork->running) {
        longWork->afterwards.push_back(
            [this, work = std::move(work), finished = std::move(finished)]() mutable {
                startWork(std::move(work), std::move(finished));
            });
        return;
    }
    launchWork(std::move(work), [this, finished = std::move(finished)](std::exception_ptr error) {
        finishWork();
        releaseInput(); // what it held arrives after finished: it is posted
        finished(error);
    });
    presentWork();
}

std::exception_ptr TAnaForm::runWork(std::function<void()> work)
{
    if (longWork->running) {
        QEventLoop waiting;
        afterWork([&waiting] { waiting.quit(); });
        waiting.exec();
    }
    std::exception_ptr outcome;
    QEventLoop loop;
    launchWork(std::move(work), [&](std::exception_ptr error) {
        outcome = error;
        finishWork();
        loop.quit();
    });
    presentWork();
    loop.exec();
    // Only now: held input delivered inside this loop would run commands before the caller
    // has heard how its work ended.
    releaseInput();
    return outcome;
}

void TAnaForm::launchWork(
    std::function<void()> work, std::function<void(std::exception_ptr)> finished)
{
    longWork->worker.run(std::move(work), std::move(finished));
    longWork->running = true;
    longWork->clock.start();
}

void TAnaForm::presentWork()
{
    workNote->hide();
    longWork->wait = std::make_unique<WaitCursor>();
    longWork->hold = std::make_unique<InputHold>([this] { stopWork(); });
    longWork->ticker.disconnect();
    connect(&longWork->ticker, &QTimer::timeout, this, [this] {
        if (longWork->worker.busy())
            showWorkShare(longWork->worker.progress().share());
    });
    longWork->ticker.start(ILERLEME_ARALIGI_MS);
}

void TAnaForm::finishWork()
{
    longWork->ticker.stop();
    workBar->hide();
    longWork->wait.reset();
    longWork->running = false;
}

void TAnaForm::releaseInput()
{
    longWork->hold.reset();
    for (std::function<void()>& call : std::exchange(longWork->afterwards, {}))
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TAnaForm::stopWork()
{
    if (longWork->worker.busy())
        longWork->worker.progress().requestStop();
}

void TAnaForm::showWorkShare(double share)
{
    if (longWork->clock.elapsed() < UZUN_IS_MS)
        return;
    workBar->setValue(int(share * 100));
    workBar->show();
}

void TAnaForm::runWholePicture(bool large, const std::function<void()>& operation)
{
    if (longWork->running || !large) {
        operation();
        return;
    }
    longWork->running = true;
    longWork->clock.start();
    workNote->hide();
    longWork->wait = std::make_unique<WaitCursor>();
    longWork->hold = std::make_unique<InputHold>([] {}); // a change of the picture goes on
    struct Finish {
        TAnaForm* form;
        ~Finish()
        {
            form->finishWork();
            form->releaseInput();
        }
    } finish { this };
    WindowProgress progress(*this);
    const ProgressScope scope(progress);
    operation();
}
