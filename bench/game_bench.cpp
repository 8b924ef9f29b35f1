// In-process figures on the headless backend with the real assets:
//   CreateScene/<screen>  building a screen, caches warm
//   GuidedPress/<lesson>  a touch down and up on the lit key (guided play)
//   GuidedHandler/<lesson> the key handler alone, no input dispatch
//   FadeFrame/<route>     one frame in the middle of a cross-fade
//   FadePixels/<route>    the same frame and its pixels: SDL's software
//                         renderer drawing into a window-sized surface
//   Frame/<screen>, Pixels/<screen>  a screen at rest, for comparison
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <map>

#include "bench/BenchSupport.h"
#include "engine/backend/common/DrawList.h"
#include "engine/runtime/Transition.h"
#include "game/songs/LessonScreens.h"

namespace {

using game::Screen;

bench::HeadlessGame& theGame() {
    // Lives for the process: benchmarks share its warm caches.
    static bench::HeadlessGame* game = new bench::HeadlessGame;
    return *game;
}

// Every picture, text and sound a screen uses is decoded before timing.
void warm(Screen s) {
    bench::HeadlessGame& game = theGame();
    game.open(s);
    game.open(Screen::Menu);
    engine::AutoreleasePool::current().drain();
}

void createScene(benchmark::State& state, Screen s) {
    warm(s);
    auto make = game::screenInfo(s).createScene;
    for (auto _ : state) {
        engine::Scene* scene = make();
        benchmark::DoNotOptimize(scene);
        state.PauseTiming();
        engine::AutoreleasePool::current().drain();
        state.ResumeTiming();
    }
}

struct Keys {
    std::array<engine::Vec2, game::kPianoKeyCount> at{};
};

Keys keyPoints(const game::LessonLayer* lesson) {
    Keys k;
    for (std::size_t i = 0; i < game::kPianoKeyCount; ++i) k.at[i] = bench::pointOn(lesson->keys[i]);
    return k;
}

// Opens a fresh lesson (outside timing) whenever the next lit key would end
// the song, so every timed press moves guided play on by one note.
template <typename Press>
void guided(benchmark::State& state, Screen s, Press press) {
    bench::HeadlessGame& game = theGame();
    warm(s);
    game.open(s);
    game::LessonLayer* lesson = bench::runningLesson();
    const Keys keys = keyPoints(lesson);
    const auto& notes = lesson->song().notes;
    std::int64_t presses = 0;
    for (auto _ : state) {
        if (lesson->guidedIndex >= lesson->song().finish) {
            state.PauseTiming();
            game.open(s);
            lesson = bench::runningLesson();
            game.runner().backend().clearSoundLog();
            state.ResumeTiming();
        }
        const game::PianoKey key = notes[static_cast<std::size_t>(lesson->guidedIndex)];
        press(lesson, key, keys.at[static_cast<std::size_t>(key)]);
        ++presses;
    }
    state.counters["presses"] = static_cast<double>(presses);
}

void guidedPress(benchmark::State& state, Screen s) {
    guided(state, s, [](game::LessonLayer*, game::PianoKey, engine::Vec2 p) {
        theGame().runner().touchDown(p);
        theGame().runner().touchUp(p);
    });
}

void guidedHandler(benchmark::State& state, Screen s) {
    guided(state, s, [](game::LessonLayer* lesson, game::PianoKey key, engine::Vec2) {
        // The item's own callback, as the menu calls it on release.
        lesson->keys[static_cast<std::size_t>(key)]->activate();
    });
}

// The window's drawing without a window system: SDL's software renderer on
// a 960 x 640 surface in the X server's pixel format, the window's scene
// cache, and textures like the window's (opaque pictures without alpha).
class Offscreen {
public:
    Offscreen()
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_RGB888)),
          renderer_(surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr) {}
    ~Offscreen() {
        cache_.clear();
        for (auto& [id, texture] : textures_) {
            if (texture) SDL_DestroyTexture(texture);
        }
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    bool ok() const { return renderer_ != nullptr; }
    void draw(const engine::HeadlessBackend& backend, const std::vector<engine::DrawItem>& items) {
        engine::drawList(
            renderer_, items, backend.designResolution(), [&](engine::TextureId id) { return texture(backend, id); },
            &cache_);
        SDL_RenderPresent(renderer_);
    }

private:
    SDL_Texture* texture(const engine::HeadlessBackend& backend, engine::TextureId id) {
        if (auto it = textures_.find(id); it != textures_.end()) return it->second;
        SDL_Texture* texture = nullptr;
        if (const auto* pixels = backend.pixelsOf(id); pixels && pixels->width > 0) {
            bool opaque = true;
            for (std::size_t i = 3; i < pixels->rgba.size() && opaque; i += 4) opaque = pixels->rgba[i] == 255;
            SDL_Surface* from =
                SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels->rgba.data()), pixels->width,
                                                   pixels->height, 32, pixels->width * 4, SDL_PIXELFORMAT_RGBA32);
            SDL_Surface* converted =
                from ? SDL_ConvertSurfaceFormat(from, opaque ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888, 0)
                     : nullptr;
            if (converted) texture = SDL_CreateTextureFromSurface(renderer_, converted);
            if (texture) engine::prepareTexture(texture);
            SDL_FreeSurface(converted);
            SDL_FreeSurface(from);
        }
        textures_.emplace(id, texture);
        return texture;
    }

    SDL_Surface* surface_;
    SDL_Renderer* renderer_;
    engine::SceneCache cache_;
    std::map<engine::TextureId, SDL_Texture*> textures_;
};

enum class Fade { MenuToList, ListToLesson, LessonToList, LessonToLesson };

// Starts the fade and stops the clock in its middle: every timed frame then
// draws both screens at half opacity.
void fadeFrame(benchmark::State& state, Fade which, bool pixels) {
    bench::HeadlessGame& game = theGame();
    engine::Director& director = game.director();
    warm(Screen::Select);
    warm(Screen::Farm);
    warm(Screen::Alphabet);
    switch (which) {
        case Fade::MenuToList:
            game.open(Screen::Menu);
            game::navigate(game::Route::MenuSongs);
            break;
        case Fade::ListToLesson:
            game.open(Screen::Select);
            game::navigate(game::Route::SelectSong, Screen::Farm);
            break;
        case Fade::LessonToList:
            game.open(Screen::Farm);
            game::navigate(game::Route::LessonSongs);
            break;
        case Fade::LessonToLesson:
            game.open(Screen::Farm);
            director.replaceScene(
                engine::TransitionCrossFade::create(1.5f, game::screenInfo(Screen::Alphabet).createScene()));
            break;
    }
    game.runner().frame();
    game.runner().frame(0.75);
    if (!director.isTransitionRunning()) {
        state.SkipWithError("no cross-fade running");
        return;
    }
    if (pixels) {
        Offscreen screen;
        if (!screen.ok()) {
            state.SkipWithError("no software renderer");
            return;
        }
        for (auto _ : state) {
            director.drawFrame();
            screen.draw(game.runner().backend(), director.lastDrawList());
        }
    } else {
        for (auto _ : state) director.drawFrame();
    }
    state.counters["items"] = static_cast<double>(director.lastDrawList().size());
    game.runner().advance(1.6);
}

void restFrame(benchmark::State& state, Screen s, bool pixels) {
    bench::HeadlessGame& game = theGame();
    warm(s);
    game.open(s);
    if (pixels) {
        Offscreen screen;
        for (auto _ : state) {
            game.director().drawFrame();
            screen.draw(game.runner().backend(), game.director().lastDrawList());
        }
    } else {
        for (auto _ : state) game.director().drawFrame();
    }
    state.counters["items"] = static_cast<double>(game.director().lastDrawList().size());
}

const Screen kAllScreens[] = {Screen::Menu, Screen::Select, Screen::FreePlay, Screen::Another, Screen::Lamb,
                              Screen::Star, Screen::Sheep,  Screen::Alphabet, Screen::Spider,  Screen::You,
                              Screen::Man,  Screen::Bells,  Screen::Down,     Screen::Farm};

// Registered before main runs, so BENCHMARK_MAIN finds them.
int registerAll() {
    for (Screen s : kAllScreens) {
        benchmark::RegisterBenchmark((std::string("CreateScene/") + bench::nameOf(s)).c_str(), createScene, s)
            ->Unit(benchmark::kMicrosecond);
    }
    for (Screen s : bench::kLessonScreens) {
        benchmark::RegisterBenchmark((std::string("GuidedPress/") + bench::nameOf(s)).c_str(), guidedPress, s)
            ->Unit(benchmark::kMicrosecond);
    }
    for (Screen s : bench::kLessonScreens) {
        benchmark::RegisterBenchmark((std::string("GuidedHandler/") + bench::nameOf(s)).c_str(), guidedHandler, s)
            ->Unit(benchmark::kMicrosecond);
    }
    const std::pair<const char*, Fade> fades[] = {{"MenuToSongList", Fade::MenuToList},
                                                  {"SongListToLesson", Fade::ListToLesson},
                                                  {"LessonToSongList", Fade::LessonToList},
                                                  {"LessonToLesson", Fade::LessonToLesson}};
    for (bool pixels : {false, true}) {
        for (const auto& [name, fade] : fades) {
            benchmark::RegisterBenchmark((std::string(pixels ? "FadePixels/" : "FadeFrame/") + name).c_str(), fadeFrame,
                                         fade, pixels)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (bool pixels : {false, true}) {
        for (Screen s : {Screen::Menu, Screen::Select, Screen::Farm}) {
            benchmark::RegisterBenchmark((std::string(pixels ? "Pixels/" : "Frame/") + bench::nameOf(s)).c_str(),
                                         restFrame, s, pixels)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return 0;
}

const int kRegistered = registerAll();

}  // namespace

BENCHMARK_MAIN();
