// Figures of the real game in a real SDL window (run it under Xvfb):
//
//   melkey_bench_window latency [RELEASES] [--x11]
//       Key releases on the lit key of a lesson, at random moments against
//       the frames. For each: release -> the event taken from SDL's queue ->
//       the play call -> the first mixer callback that mixes the note; plus
//       the output buffer. Releases are pushed into SDL's queue from a second
//       thread (as SDL's own event thread does), or with --x11 sent through
//       the X server by xdotool (then they count from the dequeue).
//   melkey_bench_window demo
//       The Old Macdonal demonstration from the hear press to its end: each
//       note's play call and mixer start against press time + its schedule.
//   melkey_bench_window frames [ROUNDS]
//       CPU and wall time of every frame of four cross-fades, and of a
//       lesson at rest, drawn into the window.
//   melkey_bench_window items
//       What each item of a mid-fade frame costs SDL's renderer (where the
//       frame time goes).
//
// Defaults: SDL_RENDER_DRIVER=software, SDL_AUDIODRIVER=disk writing to
// /dev/null (paced like a sound card). Lines starting with RESULT are the
// figures.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_syswm.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/backend/common/DrawList.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/runtime/Transition.h"

namespace {

using game::Screen;

// When each mixer callback finished mixing, written by the audio thread.
class MixerClock {
public:
    explicit MixerClock(engine::SdlBackend& backend) : backend_(backend), times_(kCapacity) {}

    bool attach() { return Mix_RegisterEffect(MIX_CHANNEL_POST, &MixerClock::effect, nullptr, this) != 0; }
    void detach() { Mix_UnregisterEffect(MIX_CHANNEL_POST, &MixerClock::effect); }

    // The first callback that ended after `t` (callbacks hold the device
    // lock that Mix_PlayChannel takes, so it is the first to mix a note
    // started at `t`); negative when none did.
    double firstAfter(double t) const {
        std::size_t n = std::min(count_.load(), kCapacity);
        auto it = std::upper_bound(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(n), t);
        return it == times_.begin() + static_cast<std::ptrdiff_t>(n) ? -1 : *it;
    }
    std::vector<double> intervals() const {
        std::size_t n = std::min(count_.load(), kCapacity);
        std::vector<double> d;
        for (std::size_t i = 1; i < n; ++i) d.push_back(times_[i] - times_[i - 1]);
        return d;
    }

private:
    static constexpr std::size_t kCapacity = 1u << 20;
    static void effect(int, void*, int, void* self) {
        auto* clock = static_cast<MixerClock*>(self);
        std::size_t i = clock->count_.load(std::memory_order_relaxed);
        if (i < kCapacity) clock->times_[i] = clock->backend_.now();
        clock->count_.store(i + 1, std::memory_order_release);
    }

    engine::SdlBackend& backend_;
    std::vector<double> times_;
    std::atomic<std::size_t> count_{0};
};

// The game in a window, as game/app/main.cpp starts it.
struct WindowGame {
    std::unique_ptr<engine::SdlBackend> sdl;
    std::unique_ptr<engine::Application> app;
    std::unique_ptr<MixerClock> mixer;

    bool start() {
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_AUDIODRIVER", "disk", 0);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
        engine::setLogThreshold(engine::LogPriority::Warn);
        std::string why;
        sdl = engine::SdlBackend::create(&why);
        if (!sdl) {
            std::fprintf(stderr, "no window: %s\n", why.c_str());
            return false;
        }
        engine::Director& director = engine::Director::create(*sdl, MELKEY_ASSET_ROOT);
        director.setOpenGLView(engine::GLView::createWithName("Melkey"));
        app.reset(melkey_app_init(nullptr, nullptr));
        sdl->setSoundLogging(true);
        mixer = std::make_unique<MixerClock>(*sdl);
        if (!sdl->audio().isOpen() || !mixer->attach()) mixer.reset();
        std::printf("INFO renderer=%s video=%s audio=%s rate=%d refresh=%.3fms\n", sdl->rendererName().c_str(),
                    SDL_GetCurrentVideoDriver(), SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none",
                    sdl->audio().obtainedRate(), sdl->refreshInterval() * 1e3);
        return true;
    }
    ~WindowGame() {
        if (mixer) mixer->detach();
        if (engine::Director::exists()) engine::Director::destroy();
        app.reset();
        engine::AutoreleasePool::current().drain();
    }
    double bufferSeconds() const {
        int rate = sdl->audio().obtainedRate();
        return rate > 0 ? static_cast<double>(sdl->audio().obtainedBufferFrames()) / rate : 0;
    }
};

// Mouse events at window pixels, pushed from any thread.
void pushMouse(Uint32 windowId, bool down, int x, int y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}

struct Pixel {
    int x = 0, y = 0;
};

Pixel pixelOf(engine::SdlBackend& sdl, engine::Vec2 design) {
    Pixel p;
    sdl.inputFit().toPixel(design, p.x, p.y);
    return p;
}

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// What the main loop saw: the dequeue time of the event that made each play
// call (beforeWait runs after every event handled).
struct PlayWatch {
    struct Play {
        double dequeued;
        double call;
        std::string file;
    };
    std::vector<Play> plays;
    std::size_t seen = 0;
    void look(engine::SdlBackend& sdl) {
        const auto& log = sdl.soundLog();
        for (; seen < log.size(); ++seen) {
            if (log[seen].kind != engine::SoundRecord::Kind::Play) continue;
            plays.push_back({sdl.lastEventTime(), log[seen].callTime, log[seen].file});
        }
    }
};

int runLatency(int releases, bool viaX11) {
    WindowGame g;
    if (!g.start()) return 1;
    engine::SdlBackend& sdl = *g.sdl;
    engine::Director& director = engine::Director::instance();
    const double frameInterval = sdl.refreshInterval();

    std::atomic<bool> ready{false}, rebuildAsked{false}, done{false};
    std::array<Pixel, game::kPianoKeyCount> keyAt{};
    std::vector<game::PianoKey> notes;
    int finish = 0;
    // Written by the driver thread, read after it is joined.
    std::vector<double> pushed;
    std::vector<double> frameEnds;
    PlayWatch watch;
    bool asked = false;

    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        watch.look(sdl);
        if (!asked) {
            asked = true;
            director.replaceScene(game::screenInfo(Screen::Farm).createScene());
        }
        if (rebuildAsked.load() && !director.hasPendingScene()) {
            director.replaceScene(game::screenInfo(Screen::Farm).createScene());
        }
        if (done.load()) director.end();
        return sdl.now() + 1;
    };
    hooks.afterFrame = [&] {
        frameEnds.push_back(sdl.now());
        game::LessonLayer* lesson = bench::runningLesson();
        if (!lesson) return;
        if (!ready.load()) {
            for (std::size_t i = 0; i < game::kPianoKeyCount; ++i)
                keyAt[i] = pixelOf(sdl, bench::pointOn(lesson->keys[i]));
            notes.assign(lesson->song().notes.begin(), lesson->song().notes.end());
            finish = lesson->song().finish;
            ready.store(true);
        }
        if (rebuildAsked.load() && lesson->guidedIndex == 0) rebuildAsked.store(false);
    };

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
    int rc = engine::runApplication(frameInterval, hooks);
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

int runDemo() {
    WindowGame g;
    if (!g.start()) return 1;
    engine::SdlBackend& sdl = *g.sdl;
    engine::Director& director = engine::Director::instance();
    const double frameInterval = sdl.refreshInterval();

    std::atomic<bool> ready{false};
    std::atomic<std::uint64_t> framesDrawn{0};
    Pixel hear;
    PlayWatch watch;
    bool asked = false;
    game::LessonLayer* first = nullptr;
    double rebuiltAt = -1;
    std::vector<double> frameEnds;

    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        watch.look(sdl);
        if (!asked) {
            asked = true;
            director.replaceScene(game::screenInfo(Screen::Farm).createScene());
        }
        if (rebuiltAt > 0 && sdl.now() > rebuiltAt + 1.0) director.end();
        return sdl.now() + 1;
    };
    hooks.afterFrame = [&] {
        frameEnds.push_back(sdl.now());
        framesDrawn.fetch_add(1);
        game::LessonLayer* lesson = bench::runningLesson();
        if (!lesson) return;
        if (!first) {
            first = lesson;
            hear = pixelOf(sdl, bench::centreOf(bench::lessonButton(lesson, bench::LessonButton::Hear)));
            ready.store(true);
        } else if (lesson != first && rebuiltAt < 0) {
            rebuiltAt = sdl.now();
        }
    };
    Uint32 windowId = SDL_GetWindowID(sdl.window());
    std::thread driver([&] {
        while (!ready.load()) sleepSeconds(0.01);
        sleepSeconds(0.5);
        pushMouse(windowId, true, hear.x, hear.y);
        sleepSeconds(0.05);
        // Just after a frame: every note then falls due just after a frame
        // too, the worst case for notes that wait for the next frame.
        std::uint64_t seen = framesDrawn.load();
        while (framesDrawn.load() == seen) std::this_thread::yield();
        pushMouse(windowId, false, hear.x, hear.y);
    });
    int rc = engine::runApplication(frameInterval, hooks);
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
    engine::AutoreleasePool::current().drain();

    double next = sdl.now();
    // Main-thread CPU, all threads' CPU and wall time of each timed frame.
    struct Times {
        std::vector<double> cpu, process, wall;
    };
    auto frame = [&](Times* times, bool onlyFading) {
        engine::InputEvent ignored;
        while (sdl.nextEvent(ignored, 0)) {
        }
        sleepSeconds(std::max(0.0, next - sdl.now()));
        next += interval;
        const bool counted = times && (!onlyFading || director.isTransitionRunning());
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
    for (int i = 0; i < 120; ++i) frame(&rest, false);
    report("lesson-at-rest", rest);
    return 0;
}

// What each item of a mid-fade frame costs to draw straight onto the window
// at its opacity (ten copies at a time, less an empty frame), and the whole
// frame drawn afresh and from the scene cache. Drawing only: no present.
int runItems() {
    WindowGame g;
    if (!g.start()) return 1;
    engine::SdlBackend& sdl = *g.sdl;
    engine::Director& director = engine::Director::instance();
    if (!g.app->applicationDidFinishLaunching()) return 1;
    director.replaceScene(game::screenInfo(Screen::Farm).createScene());
    director.drawFrame();
    director.replaceScene(engine::TransitionCrossFade::create(1.5f, game::screenInfo(Screen::Alphabet).createScene()));
    director.drawFrame();
    sleepSeconds(0.75);
    director.drawFrame();
    const std::vector<engine::DrawItem> items = director.lastDrawList();

    // The pictures again, as the window makes them, looked up by file.
    SDL_Renderer* renderer = sdl.renderer();
    std::map<std::string, SDL_Texture*> byFile;
    std::map<engine::TextureId, SDL_Texture*> byId;
    for (const engine::DrawItem& item : items) {
        if (byId.count(item.texture) || item.picture.rfind("text:", 0) == 0) continue;
        SDL_Texture*& texture = byFile[item.picture];
        if (!texture) {
            const std::string path = std::string(MELKEY_ASSET_ROOT) + "/" + item.picture;
            if (SDL_Surface* surface = IMG_Load(path.c_str())) {
                texture = SDL_CreateTextureFromSurface(renderer, surface);
                if (texture) engine::prepareTexture(texture);
                SDL_FreeSurface(surface);
            }
        }
        byId[item.texture] = texture;
    }
    auto lookup = [&](engine::TextureId id) -> SDL_Texture* {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    };
    const engine::Size design = sdl.designResolution();
    constexpr int kRepeat = 30;
    auto cost = [&](const std::vector<engine::DrawItem>& list, engine::SceneCache* cache) {
        std::vector<double> t;
        for (int r = 0; r < kRepeat; ++r) {
            double c0 = bench::threadCpuSeconds();
            engine::drawList(renderer, list, design, lookup, cache);
            SDL_RenderFlush(renderer);
            t.push_back(bench::threadCpuSeconds() - c0);
        }
        return bench::spreadOf(t).median;
    };
    const double empty = cost({}, nullptr);
    std::printf("INFO empty frame (clear) %.3f ms\n", empty * 1e3);
    double sum = 0;
    for (engine::DrawItem item : items) {
        if (!item.visible || item.opacity <= 0 || !lookup(item.texture)) continue;
        item.fadeLayer = 0;
        item.layerOpacity = 1;
        double c = (cost(std::vector<engine::DrawItem>(10, item), nullptr) - empty) / 10;
        sum += c;
        std::printf("ITEM %.3f ms %-28s %4.0fx%-4.0f opacity %.2f\n", c * 1e3, item.picture.c_str(), item.size.width,
                    item.size.height, item.opacity);
    }
    engine::SceneCache cache;
    std::printf(
        "INFO items one by one %.3f ms; the frame with its two scene pictures drawn afresh %.3f ms, kept %.3f ms\n",
        sum * 1e3, cost(items, nullptr) * 1e3, cost(items, &cache) * 1e3);
    cache.clear();
    for (auto& [file, texture] : byFile) {
        if (texture) SDL_DestroyTexture(texture);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "latency") {
        int releases = argc > 2 && argv[2][0] != '-' ? std::atoi(argv[2]) : 300;
        bool x11 = false;
        for (int i = 2; i < argc; ++i) x11 = x11 || std::strcmp(argv[i], "--x11") == 0;
        return runLatency(releases, x11);
    }
    if (mode == "demo") return runDemo();
    if (mode == "frames") return runFrames(argc > 2 ? std::atoi(argv[2]) : 3);
    if (mode == "items") return runItems();
    std::fprintf(stderr, "usage: melkey_bench_window latency [RELEASES] [--x11] | demo | frames [ROUNDS] | items\n");
    return 2;
}
