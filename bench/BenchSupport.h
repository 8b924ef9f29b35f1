// What the benchmark programs share: the game on the headless backend,
// the screens by name, where things are on screen, clocks and percentiles.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/run/HeadlessRunner.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Menu.h"
#include "game/app/AppLifecycle.h"
#include "game/app/Navigation.h"
#include "game/lesson/LessonLayer.h"
#include "tests/support/SceneQueries.h"

#ifndef MELKEY_ASSET_ROOT
#error "MELKEY_ASSET_ROOT must name the assets folder"
#endif

namespace bench {

inline constexpr std::array<game::Screen, 10> kLessonScreens = {
    game::Screen::Lamb, game::Screen::Star, game::Screen::Sheep, game::Screen::Alphabet, game::Screen::Spider,
    game::Screen::You,  game::Screen::Man,  game::Screen::Bells, game::Screen::Down,     game::Screen::Farm,
};

inline const char* nameOf(game::Screen s) { return game::screenInfo(s).className; }

// The lesson menu's items after the thirteen keys (see LessonLayer::background).
enum class LessonButton { Songs = 13, Hear = 14, FreePlay = 15 };

using testsupport::centreOf;

// A point of the item that no item drawn above it in its menu covers (the
// black keys lie over the white ones).
inline engine::Vec2 pointOn(const engine::MenuItem* item) {
    engine::Rect box = item->boundingBoxInWorld();
    const auto& siblings = item->getParent()->getChildren();
    for (int step = 1; step < 20; ++step) {
        engine::Vec2 p{box.origin.x + box.size.width / 2,
                       box.origin.y + box.size.height * static_cast<float>(step) / 20};
        bool covered = false;
        for (auto it = siblings.rbegin(); it != siblings.rend() && *it != item; ++it) {
            if ((*it)->isVisible() && (*it)->boundingBoxInWorld().contains(p)) covered = true;
        }
        if (!covered) return p;
    }
    return centreOf(item);
}

inline engine::MenuItem* lessonButton(const game::LessonLayer* lesson, LessonButton which) {
    const auto& items = lesson->keys[0]->getParent()->getChildren();
    return dynamic_cast<engine::MenuItem*>(items[static_cast<std::size_t>(which)]);
}

inline game::LessonLayer* runningLesson() {
    return dynamic_cast<game::LessonLayer*>(const_cast<game::ScreenLayer*>(game::runningScreen()));
}

// What the kernel's clock_gettime fills on 64-bit Linux. Thread CPU time
// has no vDSO fast path anyway, and getrusage's counts only move on a
// scheduler tick or a context switch (4 ms steps here).
struct KernelTime {
    std::int64_t seconds;
    std::int64_t nanoseconds;
};
static_assert(sizeof(long) == 8, "the kernel's time fields are 64-bit longs");

inline double clockSeconds(clockid_t clock) {
    KernelTime t{};
    syscall(SYS_clock_gettime, clock, &t);
    return static_cast<double>(t.seconds) + static_cast<double>(t.nanoseconds) * 1e-9;
}

// CPU time of the calling thread.
inline double threadCpuSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Every thread of the process (the renderer's and the mixer's too).
inline double processCpuSeconds() { return clockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Spread {
    std::size_t n = 0;
    double min = 0, median = 0, p90 = 0, p99 = 0, max = 0, mean = 0;
};

// Nearest-rank percentiles.
inline Spread spreadOf(std::vector<double> v) {
    Spread s;
    s.n = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    auto rank = [&](double q) {
        std::size_t k = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
        return v[std::clamp<std::size_t>(k, 1, v.size()) - 1];
    };
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    s.p90 = rank(0.90);
    s.p99 = rank(0.99);
    double sum = 0;
    for (double x : v) sum += x;
    s.mean = sum / static_cast<double>(v.size());
    return s;
}

// One line a script can read: "RESULT name n=.. median=.. p90=.. p99=.. min=.. max=.. unit".
inline void printSpread(const std::string& name, const std::vector<double>& values, double scale, const char* unit) {
    Spread s = spreadOf(values);
    std::printf("RESULT %s n=%zu median=%.3f p90=%.3f p99=%.3f min=%.3f max=%.3f mean=%.3f %s\n", name.c_str(), s.n,
                s.median * scale, s.p90 * scale, s.p99 * scale, s.min * scale, s.max * scale, s.mean * scale, unit);
    std::fflush(stdout);
}

// The real game launched on the headless backend, logging only errors.
class HeadlessGame {
public:
    HeadlessGame() : runner_(std::make_unique<engine::HeadlessRunner>(MELKEY_ASSET_ROOT)) {
        engine::setLogThreshold(engine::LogPriority::Error);
        runner_->launch(std::unique_ptr<engine::Application>(melkey_app_init(nullptr, nullptr)));
    }
    ~HeadlessGame() {
        runner_.reset();
        engine::AutoreleasePool::current().drain();
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    engine::HeadlessRunner& runner() { return *runner_; }
    engine::Director& director() { return runner_->director(); }

    // Goes straight to a screen (no fade) and draws it once.
    void open(game::Screen s) {
        director().replaceScene(game::screenInfo(s).createScene());
        runner_->frame();
    }

private:
    std::unique_ptr<engine::HeadlessRunner> runner_;
};

}  // namespace bench
