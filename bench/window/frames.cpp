// CPU and wall time of every frame of four cross-fades, and of a lesson at
// rest, drawn into the window.
#include <functional>
#include <string>
#include <vector>

#include "bench/window/WindowHarness.h"
#include "engine/runtime/Transition.h"

namespace benchwindow {

using game::Screen;

// Returns 1 when the window or the application fails to start and 0 otherwise; the timings are
// only reported and never change the result.
int runFrames(int rounds) {
    WindowGame g;
    if (!g.start()) return 1;
    engine::SdlBackend& sdl = *g.sdl;
    engine::Director& director = engine::Director::instance();
    const double interval = sdl.refreshInterval();
    if (!g.app->applicationDidFinishLaunching()) return 1;
    // Every screen built once, so frames are timed with the pictures decoded
    // (a fade's own screen is built by the press, before its first frame).
    for (std::size_t i = 0; i < game::kScreenCount; ++i) game::screenInfo(static_cast<Screen>(i)).createScene();
    // None of these scenes was given to the director. Draining the pool now keeps its releases out
    // of the timed frames.
    engine::AutoreleasePool::current().drain();

    double next = sdl.now();
    // Main-thread CPU, all threads' CPU and wall time of each timed frame.
    struct Times {
        std::vector<double> cpu, process, wall;
    };
    auto frame = [&](Times* times, bool onlyFading) {
        engine::InputEvent ignored;
        // Pending window events are taken off the queue and dropped, so stray input cannot change
        // the screen in the middle of a measurement.
        while (sdl.nextEvent(ignored, 0)) {
        }
        // Frames follow a fixed grid, not the end of the last frame. At 16.7 ms, a frame that
        // takes 40 ms leaves `next` behind the clock, so the following two start without sleeping
        // until the grid is caught up.
        sleepSeconds(std::max(0.0, next - sdl.now()));
        next += interval;
        // Decided before drawing, because the frame that finishes a fade may leave no transition
        // running afterwards and still has to count.
        const bool counted = times && (!onlyFading || director.isTransitionRunning());
        // The clocks are read right around drawFrame, which leaves the event polling and the sleep
        // out of the figures.
        const double c0 = bench::threadCpuSeconds(), p0 = bench::processCpuSeconds(), w0 = bench::wallSeconds();
        director.drawFrame();
        const double c1 = bench::threadCpuSeconds(), p1 = bench::processCpuSeconds(), w1 = bench::wallSeconds();
        if (!counted) return;
        times->cpu.push_back(c1 - c0);
        times->process.push_back(p1 - p0);
        times->wall.push_back(w1 - w0);
    };
    auto report = [](const std::string& name, const Times& t) {
        bench::printSpread("frames.window." + name + ".cpu", t.cpu, 1e3, "ms");
        bench::printSpread("frames.window." + name + ".process-cpu", t.process, 1e3, "ms");
        bench::printSpread("frames.window." + name + ".wall", t.wall, 1e3, "ms");
    };
    // Ten untimed frames let the new scene take over and come to rest before anything is measured.
    auto settle = [&](Screen s) {
        director.replaceScene(game::screenInfo(s).createScene());
        for (int i = 0; i < 10; ++i) frame(nullptr, false);
    };
    struct Fade {
        const char* name;
        Screen from;
        std::function<void()> start;
        Times times;
    };
    std::vector<Fade> fades = {
        {"menu-to-song-list", Screen::Menu, [] { game::navigate(game::Route::MenuSongs); }, {}},
        {"song-list-to-lesson", Screen::Select, [] { game::navigate(game::Route::SelectSong, Screen::Farm); }, {}},
        {"lesson-to-song-list", Screen::Farm, [] { game::navigate(game::Route::LessonSongs); }, {}},
        {"lesson-to-lesson",
         Screen::Farm,
         [&] {
             // Lasts 1.5 s, so at 60 Hz it gives about 90 timed frames a round.
             director.replaceScene(
                 engine::TransitionCrossFade::create(1.5f, game::screenInfo(Screen::Alphabet).createScene()));
         },
         {}},
    };
    for (int r = 0; r < rounds; ++r) {
        for (Fade& f : fades) {
            settle(f.from);
            f.start();
            // The frame that starts the fade is not timed.
            frame(nullptr, false);
            while (director.isTransitionRunning()) frame(&f.times, true);
        }
    }
    // Pools the single frames of the four fades, so a fade with more frames weighs more than in an
    // average of four results.
    Times all;
    for (const Fade& f : fades) {
        report(f.name, f.times);
        all.cpu.insert(all.cpu.end(), f.times.cpu.begin(), f.times.cpu.end());
        all.process.insert(all.process.end(), f.times.process.begin(), f.times.process.end());
        all.wall.insert(all.wall.end(), f.times.wall.begin(), f.times.wall.end());
    }
    report("all-fades", all);
    settle(Screen::Farm);
    Times rest;
    // No fade runs here, so onlyFading is false and all 120 frames count.
    for (int i = 0; i < 120; ++i) frame(&rest, false);
    report("lesson-at-rest", rest);
    return 0;
}

}  // namespace benchwindow
