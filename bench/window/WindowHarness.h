// What the window benchmarks share: the game in a real SDL window (run them
// under Xvfb), clicks pushed into SDL's queue from another thread, when each
// mixer callback ran, which event made each play call, and the Farm lesson's
// main loop.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "tests/support/SdlEvents.h"

namespace benchwindow {

inline void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// The frame an input's note is placed from at backend time `when`: on our
// PulseAudio stream the frame its server reads (a key's note is mixed into
// what is queued), on SDL's drivers the frame being rendered; -1 while not
// known (a stream at rest has no clock until a note wakes it).
inline std::int64_t inputReferenceFrame(const engine::SdlAudio& audio, double when) {
    const engine::PulseOutput* stream = audio.pulse();
    std::int64_t f = engine::Mixer::kAsSoonAsPossible;
    if (stream && !stream->corked()) {
        f = audio.readFrame(when);
    } else if (!stream) {
        f = audio.frameFor(when);
        if (f != engine::Mixer::kAsSoonAsPossible) f -= audio.scheduleLead();
    }
    return f == engine::Mixer::kAsSoonAsPossible ? -1 : f;
}

// When each mixer callback began and ended, written by the audio thread.
class MixerClock {
public:
    explicit MixerClock(engine::SdlAudio& audio) : audio_(audio), began_(kCapacity), ended_(kCapacity) {
        watch_.call = &MixerClock::record;
        watch_.self = this;
    }
    ~MixerClock() { detach(); }
    MixerClock(const MixerClock&) = delete;
    MixerClock& operator=(const MixerClock&) = delete;

    void attach() { audio_.setMixWatch(&watch_); }
    void detach() { audio_.setMixWatch(nullptr); }

    // When the first sample of a sound played at `t` has left the mixer: the
    // end of the first callback that began after `t` (a callback takes the
    // play commands waiting when it begins). Negative when none did.
    double firstAfter(double t) const {
        const std::size_t n = std::min(count_.load(std::memory_order_acquire), kCapacity);
        auto end = began_.begin() + static_cast<std::ptrdiff_t>(n);
        auto it = std::upper_bound(began_.begin(), end, t);
        return it == end ? -1 : ended_[static_cast<std::size_t>(it - began_.begin())];
    }
    std::size_t callbacks() const { return count_.load(); }
    std::vector<double> intervals() const {
        const std::size_t n = std::min(count_.load(std::memory_order_acquire), kCapacity);
        std::vector<double> d;
        for (std::size_t i = 1; i < n; ++i) d.push_back(ended_[i] - ended_[i - 1]);
        return d;
    }

private:
    static constexpr std::size_t kCapacity = 1u << 20;
    static void record(void* self, double began, double ended) {
        auto* clock = static_cast<MixerClock*>(self);
        const std::size_t i = clock->count_.load(std::memory_order_relaxed);
        if (i < kCapacity) {
            clock->began_[i] = began;
            clock->ended_[i] = ended;
        }
        clock->count_.store(i + 1, std::memory_order_release);
    }

    engine::SdlAudio& audio_;
    engine::SdlAudio::MixWatch watch_;
    std::vector<double> began_, ended_;
    std::atomic<std::size_t> count_{0};
};

// The game in a window, as game/app/main.cpp starts it.
struct WindowGame {
    std::unique_ptr<engine::SdlBackend> sdl;
    std::unique_ptr<engine::Application> app;
    std::unique_ptr<MixerClock> mixer;

    // `quiet`: SDL's software renderer and the disk audio driver paced like a
    // sound card writing to /dev/null, unless the environment names others.
    bool start(bool quiet = true) {
        if (quiet) {
            setenv("SDL_RENDER_DRIVER", "software", 0);
            setenv("SDL_AUDIODRIVER", "disk", 0);
            setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
        }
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
        if (sdl->audio().isOpen()) {
            mixer = std::make_unique<MixerClock>(sdl->audio());
            mixer->attach();
        }
        std::printf("INFO renderer=%s video=%s audio=%s rate=%d refresh=%.3fms\n", sdl->rendererName().c_str(),
                    SDL_GetCurrentVideoDriver(), sdl->audio().isOpen() ? sdl->audio().driver().c_str() : "none",
                    sdl->audio().obtainedRate(), sdl->refreshInterval() * 1e3);
        return true;
    }
    ~WindowGame() {
        mixer.reset();
        if (engine::Director::exists()) engine::Director::destroy();
        app.reset();
        engine::AutoreleasePool::current().drain();
    }
    double bufferSeconds() const {
        int rate = sdl->audio().obtainedRate();
        return rate > 0 ? static_cast<double>(sdl->audio().obtainedBufferFrames()) / rate : 0;
    }
};

using testsupport::pushMouse;

struct Pixel {
    int x = 0, y = 0;
};

inline Pixel pixelOf(engine::SdlBackend& sdl, engine::Vec2 design) {
    Pixel p;
    sdl.inputFit().toPixel(design, p.x, p.y);
    return p;
}

// What the main loop saw: the dequeue time of the event that made each play
// call (beforeWait runs after every event handled).
struct PlayWatch {
    struct Play {
        double dequeued;
        double call;
        std::string file;
        std::uint32_t voice;
    };
    std::vector<Play> plays;
    std::size_t seen = 0;
    void look(engine::SdlBackend& sdl) {
        const auto& log = sdl.soundLog();
        for (; seen < log.size(); ++seen) {
            if (log[seen].kind != engine::SoundRecord::Kind::Play) continue;
            plays.push_back({sdl.lastEventTime(), log[seen].callTime, log[seen].file, log[seen].voice});
        }
    }
};

// The Farm lesson on the window until `ended` says so: every play call
// watched, every frame's end kept, and `onLesson` called after each frame
// that shows the lesson. Returns runApplication's result.
struct FarmRun {
    WindowGame& game;
    PlayWatch watch;
    std::vector<double> frameEnds;
    std::function<bool()> ended;
    std::function<void(game::LessonLayer&)> onLesson;
    // Asked before each wait: a fresh Farm lesson wanted now.
    std::function<bool()> rebuild;

    int run() {
        engine::SdlBackend& sdl = *game.sdl;
        engine::Director& director = engine::Director::instance();
        bool asked = false;
        engine::RunLoopHooks hooks;
        hooks.beforeWait = [&]() -> double {
            watch.look(sdl);
            const bool again = rebuild && rebuild() && !director.hasPendingScene();
            if (!asked || again) director.replaceScene(game::screenInfo(game::Screen::Farm).createScene());
            asked = true;
            if (ended && ended()) director.end();
            return sdl.now() + 1;
        };
        hooks.afterFrame = [&] {
            frameEnds.push_back(sdl.now());
            if (game::LessonLayer* lesson = bench::runningLesson(); lesson && onLesson) onLesson(*lesson);
        };
        return engine::runApplication(sdl.refreshInterval(), hooks);
    }
};

// The four window benchmarks, one file each.
int runLatency(int releases, bool viaX11);
int runDemo();
int runFrames(int rounds);
int runItems();

}  // namespace benchwindow
