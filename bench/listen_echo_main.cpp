// The game's own demonstration into the microphone: the real game in a real
// window (Xvfb) plays a song's demonstration into a PulseAudio server's null
// sink (bench/listen_echo.sh and the tests desktop.GameDemonstrationNotHeardAsPlayed.*
// run this under tests/desktop/run_with_pulse.sh),
// and listening, switched on as --listen does it, hears that sink's monitor
// (SDL lists it with SDL_AUDIO_INCLUDE_MONITORS=1). Every note it hears is
// one the game started itself: prints how many were taken for played notes
// (the goal is none) and how many were ignored, and whether guided play
// moved. The song is the one argument (its index in the song list, 0..9).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"
#include "bench/HearButton.h"
#include "bench/window/WindowHarness.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/sdl/SdlCapture.h"
#include "engine/start/Listening.h"
#include "game/songs/SongTables.h"

namespace {

int gSong = 0;

int measure() {
    if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER")) {
        std::fprintf(stderr, "needs a display and a PulseAudio server (run through bench/listen_echo.sh)\n");
        return 2;
    }
    std::string why;
    std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
    if (!sdl) {
        std::fprintf(stderr, "no window: %s\n", why.c_str());
        return 1;
    }
    engine::Director& director = engine::Director::create(*sdl, MELKEY_ASSET_ROOT);
    director.setOpenGLView(engine::GLView::createWithName("Melkey"));
    std::unique_ptr<engine::Application> app(melkey_app_init(nullptr, nullptr));
    engine::NoteQueue notes;
    sdl->attachNotes(&notes);
    std::string monitor;
    for (const std::string& name : engine::SdlCapture::deviceNames()) {
        if (name.find("onitor") != std::string::npos) monitor = name;
    }
    auto listening = std::make_unique<engine::Listening>(*sdl, notes, monitor, nullptr);
    listening->set(true, false);
    if (monitor.empty() || !listening->listening()) {
        std::fprintf(stderr, "no monitor of the sink to listen to\n");
        return 1;
    }

    const game::Screen screen =
        static_cast<game::Screen>(static_cast<std::size_t>(game::Screen::Lamb) + static_cast<std::size_t>(gSong));
    bench::HearButton hear;
    bool asked = false, sawDemo = false;
    double endAt = -1;
    const double giveUpAt = sdl->now() + 120;
    int stepsAtStart = -1, stepsAtEnd = -1;
    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        if (!asked) {
            asked = true;
            director.replaceScene(game::screenInfo(screen).createScene());
        }
        game::LessonLayer* lesson = bench::runningLesson();
        if (lesson && lesson->demoPlaying && !sawDemo) {
            sawDemo = true;
            stepsAtStart = lesson->guidedIndex;
        }
        // The last note rings a while after the demonstration ends.
        if (sawDemo && lesson && !lesson->demoPlaying && endAt < 0) endAt = sdl->now() + 1.5;
        if ((endAt > 0 && sdl->now() > endAt) || sdl->now() > giveUpAt) {
            if (lesson) stepsAtEnd = lesson->guidedIndex;
            director.end();
        }
        return sdl->now() + 0.05;
    };
    hooks.afterFrame = [&] { hear.look(*sdl); };
    std::thread press([&] { hear.press([] { return true; }, 0.8); });
    const int rc = engine::runApplication(sdl->refreshInterval(), hooks);
    press.join();
    if (rc != 0 || !sawDemo) {
        std::fprintf(stderr, "the demonstration never started\n");
        return 1;
    }
    const std::uint64_t heard = listening->capture()->notesHeard();
    const std::uint64_t ignored = listening->capture()->echoesIgnored();
    std::printf("song %d: %llu notes taken for played ones, %llu of the game's own ignored, guided play %s\n", gSong,
                static_cast<unsigned long long>(heard), static_cast<unsigned long long>(ignored),
                stepsAtEnd == stepsAtStart ? "did not move" : "MOVED");

    listening.reset();
    sdl->attachNotes(nullptr);
    if (engine::Director::exists()) engine::Director::destroy();
    app.reset();
    engine::AutoreleasePool::current().drain();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SONG (0..9)\n", argv[0]);
        return 2;
    }
    gSong = std::atoi(argv[1]);
    return measure();
}
