// Key releases on the lit key of a lesson, at random moments against the
// frames. For each: release -> the event taken from SDL's queue -> the play
// call -> the end of the first mixer callback that mixes the note; plus the
// output buffer. Releases are pushed into SDL's queue from a second thread
// (as SDL's own event thread does), or with --x11 sent through the X server
// by xdotool (then they count from the dequeue).
#include <SDL_syswm.h>

#include <array>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/window/WindowHarness.h"

namespace benchwindow {

int runLatency(int releases, bool viaX11) {
    WindowGame g;
    if (!g.start()) return 1;
    engine::SdlBackend& sdl = *g.sdl;
    const double frameInterval = sdl.refreshInterval();

    std::atomic<bool> ready{false}, rebuildAsked{false}, done{false};
    std::array<Pixel, game::kPianoKeyCount> keyAt{};
    std::vector<game::PianoKey> notes;
    int finish = 0;
    // Written by the driver thread, read after it is joined.
    std::vector<double> pushed;
    FarmRun farm{g, {}, {}, [&] { return done.load(); }, {}, [&] { return rebuildAsked.load(); }};
    farm.onLesson = [&](game::LessonLayer& lesson) {
        if (!ready.load()) {
            for (std::size_t i = 0; i < game::kPianoKeyCount; ++i)
                keyAt[i] = pixelOf(sdl, bench::pointOn(lesson.keys[i]));
            notes.assign(lesson.song().notes.begin(), lesson.song().notes.end());
            finish = lesson.song().finish;
            ready.store(true);
        }
        if (rebuildAsked.load() && lesson.guidedIndex == 0) rebuildAsked.store(false);
    };
    const PlayWatch& watch = farm.watch;
    const std::vector<double>& frameEnds = farm.frameEnds;

    Uint32 windowId = SDL_GetWindowID(sdl.window());
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    unsigned long xWindow =
        SDL_GetWindowWMInfo(sdl.window(), &wm) && wm.subsystem == SDL_SYSWM_X11 ? wm.info.x11.window : 0;
    if (viaX11 && !xWindow) {
        std::fprintf(stderr, "--x11 needs an X11 window\n");
        return 1;
    }
    std::thread driver([&] {
        while (!ready.load()) sleepSeconds(0.01);
        sleepSeconds(0.5);
        std::mt19937 random(20240601);
        std::uniform_real_distribution<double> hold(0.03, 0.09), gap(0.06, 0.2);
        int note = 0;
        for (int k = 0; k < releases; ++k) {
            if (note == finish) {
                // The last note would end the lesson: start it afresh.
                rebuildAsked.store(true);
                while (rebuildAsked.load()) sleepSeconds(0.005);
                sleepSeconds(0.1);
                note = 0;
            }
            const Pixel p = keyAt[static_cast<std::size_t>(notes[static_cast<std::size_t>(note)])];
            ++note;
            if (viaX11) {
                std::string down = "xdotool mousemove --window " + std::to_string(xWindow) + " " + std::to_string(p.x) +
                                   " " + std::to_string(p.y) + " mousedown 1";
                if (std::system(down.c_str()) != 0) break;
                sleepSeconds(hold(random));
                pushed.push_back(sdl.now());
                if (std::system("xdotool mouseup 1") != 0) break;
            } else {
                pushMouse(windowId, true, p.x, p.y);
                sleepSeconds(hold(random));
                pushed.push_back(sdl.now());
                pushMouse(windowId, false, p.x, p.y);
            }
            sleepSeconds(gap(random));
        }
        sleepSeconds(0.3);
        done.store(true);
    });
    int rc = farm.run();
    driver.join();
    if (rc != 0) return rc;

    // Each release made one play call: match them in order.
    std::vector<double> reachToDequeue, dequeueToCall, reachToCall, callToMixer, total, untilNextFrame, phase,
        duringFrame;
    std::size_t beforeNextFrame = 0, matched = 0;
    std::size_t j = 0;
    for (double t : pushed) {
        while (j < watch.plays.size() && watch.plays[j].dequeued < t) ++j;
        if (j >= watch.plays.size()) break;
        const PlayWatch::Play& play = watch.plays[j++];
        // A release that made no sound.
        if (play.dequeued - t > 0.1) continue;
        ++matched;
        const double from = viaX11 ? play.dequeued : t;
        reachToDequeue.push_back(play.dequeued - t);
        dequeueToCall.push_back(play.call - play.dequeued);
        reachToCall.push_back(play.call - from);
        // Through the X server the moment of the release is not known here.
        auto next = viaX11 ? frameEnds.end() : std::upper_bound(frameEnds.begin(), frameEnds.end(), t);
        if (next != frameEnds.end()) {
            untilNextFrame.push_back(*next - t);
            if (play.call < *next) {
                ++beforeNextFrame;
            } else {
                // Released while a frame was being drawn: handled when it ended.
                duringFrame.push_back(play.call - from);
            }
            if (next != frameEnds.begin()) phase.push_back((t - *(next - 1)) / frameInterval);
        }
        if (g.mixer) {
            double mixed = g.mixer->firstAfter(play.call);
            if (mixed > 0) {
                callToMixer.push_back(mixed - play.call);
                total.push_back(mixed - from + g.bufferSeconds());
            }
        }
    }
    const std::string tag = viaX11 ? "latency-x11" : "latency";
    std::printf("INFO releases=%zu matched=%zu buffer=%d frames (%.3f ms) frame=%.3f ms\n", pushed.size(), matched,
                sdl.audio().obtainedBufferFrames(), g.bufferSeconds() * 1e3, frameInterval * 1e3);
    if (!viaX11) bench::printSpread(tag + ".push-to-dequeue", reachToDequeue, 1e3, "ms");
    bench::printSpread(tag + ".dequeue-to-play-call", dequeueToCall, 1e3, "ms");
    bench::printSpread(tag + ".release-to-play-call", reachToCall, 1e3, "ms");
    bench::printSpread(tag + ".play-call-to-mixer", callToMixer, 1e3, "ms");
    if (g.mixer) bench::printSpread(tag + ".mixer-callback-interval", g.mixer->intervals(), 1e3, "ms");
    bench::printSpread(tag + ".release-to-sound", total, 1e3, "ms");
    if (viaX11) return matched * 10 >= pushed.size() * 9 ? 0 : 1;
    bench::printSpread(tag + ".release-to-next-frame", untilNextFrame, 1e3, "ms");
    std::printf("RESULT %s.play-call-before-the-frame-after-the-release-ended %zu/%zu\n", tag.c_str(), beforeNextFrame,
                untilNextFrame.size());
    bench::printSpread(tag + ".release-to-play-call.released-while-a-frame-was-drawn", duringFrame, 1e3, "ms");
    // Latency against where in the frame the release fell: flat when input
    // does not wait for frames.
    for (int q = 0; q < 4; ++q) {
        std::vector<double> inQuarter;
        for (std::size_t i = 0; i < phase.size() && i < reachToCall.size(); ++i) {
            if (phase[i] >= q * 0.25 && phase[i] < (q + 1) * 0.25) inQuarter.push_back(reachToCall[i]);
        }
        bench::printSpread(tag + ".release-to-play-call.frame-quarter-" + std::to_string(q + 1), inQuarter, 1e3, "ms");
    }
    return matched * 10 >= pushed.size() * 9 ? 0 : 1;
}

}  // namespace benchwindow
