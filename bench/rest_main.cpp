// The game in a real window, on the renderer it picks itself (unless
// SDL_RENDER_DRIVER says otherwise): what a screen at rest costs, and what
// each frame of a cross-fade costs.
//   melkey_bench_rest rest SCREEN WIDTH HEIGHT [SECONDS]
//       the screen (a class name: CMenuLayer, CLambLayer, CFreePlay,
//       CAnotherLayer, ...) untouched for SECONDS (30): CPU of the whole
//       process in % of one core, and the frames presented meanwhile
//   melkey_bench_rest fade WIDTH HEIGHT [ROUNDS]
//       the main menu's cross-fade to the song list, ROUNDS times (5): the
//       frames drawn against the refreshes the fade lasts, the CPU of the
//       whole process from one frame to the next (every thread's), each
//       frame's time from its start to its present (frame-time: what must
//       fit in a refresh), and the frame thread's own CPU in it; with
//       SHOTS (a folder), the first round's first two frames and those
//       half way and near the end saved there as PNG files (fade-*.png)
// Prints RESULT lines; the window is resized to WIDTH x HEIGHT pixels first.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/runtime/Application.h"

namespace {

using game::Screen;

bool screenNamed(const std::string& name, Screen& out) {
    for (std::size_t k = 0; k < game::kScreenCount; ++k) {
        auto s = static_cast<Screen>(k);
        if (name == bench::nameOf(s)) {
            out = s;
            return true;
        }
    }
    return false;
}

struct Step {
    double at;  // seconds after the loop started
    std::function<void()> act;
};

// The game's own loop with steps run from its hook.
int runSteps(engine::SdlBackend& sdl, std::vector<Step> steps, std::function<void()> afterFrame,
             std::function<void()> beforeFrame = nullptr) {
    std::size_t next = 0;
    double start = -1;
    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        const double now = sdl.now();
        if (start < 0) start = now;
        while (next < steps.size() && now >= start + steps[next].at) steps[next++].act();
        if (next < steps.size()) return start + steps[next].at;
        engine::Director::instance().end();
        return std::numeric_limits<double>::infinity();
    };
    hooks.afterFrame = std::move(afterFrame);
    hooks.beforeFrame = std::move(beforeFrame);
    return engine::runApplication(sdl.refreshInterval(), hooks);
}

int usage() {
    std::fprintf(stderr,
                 "usage: melkey_bench_rest rest SCREEN WIDTH HEIGHT [SECONDS]\n"
                 "       melkey_bench_rest fade WIDTH HEIGHT [ROUNDS [SHOTS]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    const bool rest = mode == "rest";
    if ((!rest && mode != "fade") || argc < (rest ? 5 : 4)) return usage();
    Screen screen = Screen::Menu;
    if (rest && !screenNamed(argv[2], screen)) {
        std::fprintf(stderr, "no screen called %s\n", argv[2]);
        return 2;
    }
    const int width = std::atoi(argv[rest ? 3 : 2]);
    const int height = std::atoi(argv[rest ? 4 : 3]);
    const int extra = rest ? 5 : 4;
    const double seconds = rest && argc > extra ? std::atof(argv[extra]) : 30.0;
    const int rounds = !rest && argc > extra ? std::atoi(argv[extra]) : 5;
    const std::string shots = !rest && argc > extra + 1 ? argv[extra + 1] : "";

    std::string why;
    std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
    if (!sdl) {
        std::fprintf(stderr, "no window: %s\n", why.c_str());
        return 1;
    }
    engine::Director::create(*sdl, MELKEY_ASSET_ROOT);
    std::unique_ptr<engine::Application> app(melkey_app_init(nullptr, nullptr));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::uint64_t frames = 0;
    std::vector<Step> steps;
    double cpuStart = 0, wallStart = 0;
    std::uint64_t framesStart = 0;
    // Window sized, then the sounds decoded and the first screen settled.
    steps.push_back({0.2, [&] { sdl->setWindowSize(width, height); }});
    int status = 0;
    if (rest) {
        steps.push_back({1.0, [&] {
                             if (screen != Screen::Menu) {
                                 engine::Director::instance().replaceScene(game::screenInfo(screen).createScene());
                             }
                         }});
        steps.push_back({4.0, [&] {
                             cpuStart = bench::processCpuSeconds();
                             wallStart = bench::wallSeconds();
                             framesStart = frames;
                         }});
        steps.push_back(
            {4.0 + seconds, [&] {
                 const double cpu = bench::processCpuSeconds() - cpuStart;
                 const double wall = bench::wallSeconds() - wallStart;
                 std::printf("RESULT rest %s %s cpu=%.3f%% frames=%llu seconds=%.1f renderer=%s rss=%ldkB hwm=%ldkB\n",
                             argv[2], size.c_str(), 100.0 * cpu / wall,
                             static_cast<unsigned long long>(frames - framesStart), wall, sdl->rendererName().c_str(),
                             bench::statusKb("VmRSS"), bench::statusKb("VmHWM"));
             }});
        status = runSteps(*sdl, steps, [&] { ++frames; });
    } else {
        // Per round: the fade to the song list, then straight back to the menu.
        bool fading = false;
        double lastCpu = 0, lastWall = 0;
        std::vector<double> perFrame, wallPerFrame, drawing, mainCpu;
        double frameStart = 0, mainCpuBefore = 0;
        // Screenshots still to take: when, in shares of the fade, and their names.
        std::vector<std::pair<double, std::string>> shotsLeft;
        double fadeStart = 0;
        // Which frame of its fade each one was (0: the first).
        std::vector<int> frameOfFade;
        int drawn = 0, total = 0;
        double expected = 0;
        const double fade = game::routeInfo(game::Route::MenuSongs).fade;
        double t = 2.0;
        for (int r = 0; r < rounds; ++r) {
            steps.push_back({t, [&] {
                                 fading = true;
                                 drawn = 0;
                                 // The song list is built before the fade's first frame.
                                 game::changeScreen(game::Route::MenuSongs);
                                 if (!shots.empty() && total == 0) {
                                     sdl->requestScreenshot(shots + "/fade-first.png");
                                     shotsLeft = {{0.5, "middle"}, {0.95, "end"}};
                                     fadeStart = bench::wallSeconds();
                                 }
                                 lastCpu = bench::processCpuSeconds();
                                 lastWall = bench::wallSeconds();
                             }});
            steps.push_back({t + fade + 0.5, [&] {
                                 total += drawn;
                                 expected += fade / sdl->refreshInterval();
                                 engine::Director::instance().replaceScene(
                                     game::screenInfo(Screen::Menu).createScene());
                             }});
            t += fade + 1.0;
        }
        status = runSteps(
            *sdl, steps,
            [&] {
                if (!fading) return;
                if (game::runningScreen() != nullptr && drawn > 0) {
                    // The fade's last frame was the one before: the new screen shows.
                    fading = false;
                    return;
                }
                const double cpu = bench::processCpuSeconds();
                const double wall = bench::wallSeconds();
                drawing.push_back(wall - frameStart);
                frameOfFade.push_back(drawn);
                mainCpu.push_back(bench::threadCpuSeconds() - mainCpuBefore);
                perFrame.push_back(cpu - lastCpu);
                wallPerFrame.push_back(wall - lastWall);
                lastCpu = cpu;
                lastWall = wall;
                ++drawn;
                // Each is of the frame after the one just drawn.
                if (!shots.empty() && total == 0) {
                    if (drawn == 1) sdl->requestScreenshot(shots + "/fade-second.png");
                    if (drawn > 1 && !shotsLeft.empty() && wall - fadeStart >= shotsLeft.front().first * fade) {
                        sdl->requestScreenshot(shots + "/fade-" + shotsLeft.front().second + ".png");
                        shotsLeft.erase(shotsLeft.begin());
                    }
                }
            },
            [&] {
                frameStart = bench::wallSeconds();
                mainCpuBefore = bench::threadCpuSeconds();
            });
        // Resident memory once back at rest on the menu after the last fade.
        std::printf("RESULT fade %s frames=%d refreshes=%.0f renderer=%s rss=%ldkB\n", size.c_str(), total, expected,
                    sdl->rendererName().c_str(), bench::statusKb("VmRSS"));
        bench::printSpread("fade.cpu-per-frame " + size, perFrame, 1000.0, "ms");
        bench::printSpread("fade.wall-per-frame " + size, wallPerFrame, 1000.0, "ms");
        bench::printSpread("fade.frame-time " + size, drawing, 1000.0, "ms");
        bench::printSpread("fade.main-thread-cpu-per-frame " + size, mainCpu, 1000.0, "ms");
        // The five slowest frames, and where in their fades they came.
        std::vector<std::size_t> order(drawing.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        const std::size_t shown = std::min<std::size_t>(5, order.size());
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                          [&](std::size_t a, std::size_t b) { return drawing[a] > drawing[b]; });
        std::printf("RESULT fade.slowest %s", size.c_str());
        for (std::size_t k = 0; k < shown; ++k) {
            const std::size_t i = order[k];
            std::printf(" frame%d=%.2fms(cpu %.2f)", frameOfFade[i], 1000.0 * drawing[i], 1000.0 * perFrame[i]);
        }
        std::printf("\n");
    }
    engine::Director::destroy();
    app.reset();
    engine::AutoreleasePool::current().drain();
    return status;
}
