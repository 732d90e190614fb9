// SPDX-License-Identifier: GPL-3.0-or-later
// From starting the editor with a 4000 x 3000 picture to the first moment its window shows the
// picture on the X server, beside the same for a bare Qt program (a QLabel showing the file
// read by QImage). Each run starts the program afresh and polls the screen until a pixel of
// the picture's colour appears; x_bare is our time divided by the bare program's. Needs an X
// server (scripts/bench.sh starts a private one); without DISPLAY the benchmark is skipped.
#include "bench_timing.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using bench::Clock;
using bench::secondsSince;

constexpr unsigned pictureColour = 0x13579B; // $RRGGBB, found nowhere else on the screen

const std::string& picturePath()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vodra-paint-XXXXXX"));
    static const std::string path = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(pictureColour));
        const QString file = folder.filePath(QStringLiteral("picture.png"));
        image.save(file);
        return file.toStdString();
    }();
    return path;
}

std::string selfPath()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    return self;
}

// Whether any pixel on the screen has the picture's colour.
bool pictureShown(Display* display)
{
    const Window root = DefaultRootWindow(display);
    XWindowAttributes screen {};
    XGetWindowAttributes(display, root, &screen);
    XImage* shot = XGetImage(
        display, root, 0, 0, unsigned(screen.width), unsigned(screen.height), AllPlanes, ZPixmap);
    if (!shot)
        return false;
    bool found = false;
    for (int y = 0; y < shot->height && !found; y += 4)
        for (int x = 0; x < shot->width && !found; x += 4)
            found = (XGetPixel(shot, x, y) & 0xFFFFFF) == pictureColour;
    XDestroyImage(shot);
    return found;
}

// Seconds from starting argv to the picture on the screen; the program is then stopped.
double secondsToPicture(Display* display, char** argv)
{
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return -1;
    bool shown = false;
    while (!shown && secondsSince(start) < 60) {
        shown = pictureShown(display);
        int status = 0;
        if (!shown && waitpid(pid, &status, WNOHANG) == pid)
            return -1; // ended before it showed anything
    }
    const double seconds = secondsSince(start);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The next run must not find this one's window still on the screen.
    while (pictureShown(display)) { }
    return shown ? seconds : -1;
}

void BM_StartToFirstPaint_4000x3000(benchmark::State& state)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    std::string ours = VODRA_PROGRAM, bare = selfPath(), bareOption = "--bare-viewer";
    std::string picture = picturePath();
    char* oursArgv[] = { ours.data(), picture.data(), nullptr };
    char* bareArgv[] = { bare.data(), bareOption.data(), picture.data(), nullptr };
    double oursTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        const double o = secondsToPicture(display, oursArgv);
        const double b = secondsToPicture(display, bareArgv);
        if (o < 0 || b < 0) {
            state.SkipWithError("a program did not show the picture");
            break;
        }
        oursTotal += o;
        bareTotal += b;
    }
    XCloseDisplay(display);
    const double n = double(state.iterations());
    state.counters["ours_s"] = oursTotal / n;
    state.counters["bare_qt_s"] = bareTotal / n;
    state.counters["x_bare"] = oursTotal / bareTotal;
}

BENCHMARK(BM_StartToFirstPaint_4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--bare-viewer") == 0) {
        QApplication app(argc, argv);
        QLabel label;
        label.setPixmap(QPixmap::fromImage(QImage(QString::fromLocal8Bit(argv[2]))));
        label.show();
        return app.exec();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
