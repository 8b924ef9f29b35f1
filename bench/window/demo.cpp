// The Old Macdonal demonstration from the hear press to its end: each note's
// play call and mixer start against press time + its schedule.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "bench/window/WindowHarness.h"

namespace benchwindow {
namespace {

// Old Macdonal: notes 0.6 s apart, the first 0.6 s after the press, and
// 1.2 s (not 0.6 s) before each of these notes.
std::vector<double> farmSchedule() {
    const int longGapBefore[] = {7, 12, 20, 25, 30, 35, 38, 41, 45, 48, 55};
    std::vector<double> at;
    double t = 0;
    for (int k = 0; k < 60; ++k) {
        t += 0.6;
        if (std::find(std::begin(longGapBefore), std::end(longGapBefore), k) != std::end(longGapBefore)) t += 0.6;
        at.push_back(t);
    }
    return at;
}

// Least-squares slope of y over x.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
    double n = static_cast<double>(x.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

}  // namespace

int runDemo() {
    WindowGame g;
    if (!g.start()) return 1;
    engine::SdlBackend& sdl = *g.sdl;
    const double frameInterval = sdl.refreshInterval();

    std::atomic<bool> ready{false};
    std::atomic<std::uint64_t> framesDrawn{0};
    Pixel hear;
    game::LessonLayer* first = nullptr;
    double rebuiltAt = -1;
    FarmRun farm{g, {}, {}, [&] { return rebuiltAt > 0 && sdl.now() > rebuiltAt + 1.0; }, {}, {}};
    farm.onLesson = [&](game::LessonLayer& lesson) {
        framesDrawn.fetch_add(1);
        if (!first) {
            first = &lesson;
            hear = pixelOf(sdl, bench::centreOf(bench::lessonButton(&lesson, bench::LessonButton::Hear)));
            ready.store(true);
        } else if (&lesson != first && rebuiltAt < 0) {
            rebuiltAt = sdl.now();
        }
    };
    const PlayWatch& watch = farm.watch;
    Uint32 windowId = SDL_GetWindowID(sdl.window());
    std::thread driver([&] {
        while (!ready.load()) sleepSeconds(0.01);
        sleepSeconds(0.5);
        pushMouse(windowId, true, hear.x, hear.y);
        sleepSeconds(0.05);
        // Just after a frame: every note then falls due just after a frame
        // too, the worst case for notes that wait for the next frame. A
        // screen at rest draws none, so not longer than a few frames.
        std::uint64_t seen = framesDrawn.load();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (framesDrawn.load() == seen && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        pushMouse(windowId, false, hear.x, hear.y);
    });
    int rc = farm.run();
    driver.join();
    if (rc != 0) return rc;

    // The click comes first; its event is the hear press.
    if (watch.plays.empty() || watch.plays.front().file != "sounds/btnReady.mp3") {
        std::fprintf(stderr, "the hear press was not seen\n");
        return 1;
    }
    const double pressed = watch.plays.front().dequeued;
    const std::vector<double> due = farmSchedule();
    const auto& log = sdl.soundLog();
    std::vector<double> callError, engineDue, mixerError, when;
    std::size_t k = 0;
    bool clickSkipped = false;
    for (const engine::SoundRecord& r : log) {
        if (r.kind != engine::SoundRecord::Kind::Play) continue;
        if (!clickSkipped) {
            clickSkipped = true;
            continue;
        }
        if (k >= due.size()) break;
        const double target = pressed + due[k];
        callError.push_back(r.callTime - target);
        engineDue.push_back(r.time - target);
        when.push_back(due[k]);
        if (g.mixer) {
            double mixed = g.mixer->firstAfter(r.callTime);
            if (mixed > 0) mixerError.push_back(mixed - target);
        }
        ++k;
    }
    std::printf("INFO notes=%zu of %zu frame=%.3f ms\n", k, due.size(), frameInterval * 1e3);
    auto worst = [](const std::vector<double>& v) {
        double w = 0;
        for (double x : v) w = std::max(w, std::fabs(x));
        return w;
    };
    bench::printSpread("demo.play-call-error", callError, 1e3, "ms");
    bench::printSpread("demo.mixer-start-error", mixerError, 1e3, "ms");
    bench::printSpread("demo.engine-due-error", engineDue, 1e3, "ms");
    std::printf("RESULT demo.worst-play-call-error %.3f ms (frame %.3f ms)\n", worst(callError) * 1e3,
                frameInterval * 1e3);
    std::printf("RESULT demo.worst-mixer-start-error %.3f ms\n", worst(mixerError) * 1e3);
    std::printf("RESULT demo.drift %.4f ms per minute (play call error over schedule time)\n",
                slope(when, callError) * 60 * 1e3);
    if (callError.size() >= 20) {
        std::vector<double> head(callError.begin(), callError.begin() + 10),
            tail(callError.end() - 10, callError.end());
        std::printf("RESULT demo.first-ten-vs-last-ten %.3f ms %.3f ms\n", bench::spreadOf(head).mean * 1e3,
                    bench::spreadOf(tail).mean * 1e3);
    }
    std::printf("DATA demo.play-call-error-ms");
    for (double e : callError) std::printf(" %.2f", e * 1e3);
    std::printf("\n");
    return k == due.size() && worst(callError) <= frameInterval + 0.002 ? 0 : 1;
}

}  // namespace benchwindow
