// A real SDL window (run under Xvfb by run_with_xvfb.sh): the test scene is
// driven by a live script whose clicks go through SDL's event queue, and
// what the window shows is compared with the headless screenshots of the
// same script. Skipped when there is no display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "engine/backend/common/WindowSize.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/sdl/WindowManager.h"
#include "engine/base/StopRequest.h"
#include "engine/input/NoteQueue.h"
#include "engine/run/HeadlessRunner.h"
#include "engine/run/Screenshot.h"
#include "engine/script/ScriptRunner.h"
#include "engine/start/DesktopRun.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/desktop/TestScene.h"
#include "tests/desktop/XScreen.h"

namespace {

using desktoptest::colourDistance;
using desktoptest::designPixel;
using desktoptest::Picture;
using desktoptest::Rgb;

const char* kScript =
    "wait 0.3\n"
    "screenshot before\n"
    "tap 480 320\n"
    "wait 0.3\n"
    "screenshot after\n";

struct Sample {
    const char* what;
    engine::Vec2 design;
    Rgb before, after;
};

const Sample kSamples[] = {
    {"red block", {120, 90}, {255, 0, 0}, {255, 0, 0}}, {"blue block", {860, 520}, {0, 0, 255}, {0, 0, 255}},
    {"button", {480, 320}, {0, 200, 0}, {0, 200, 0}},   {"empty", {700, 200}, {0, 0, 0}, {0, 0, 0}},
    {"mark", {480, 490}, {0, 0, 0}, {0, 0, 128}},
};

// SDL unloads the X11 and GL libraries when its video goes down, and
// LeakSanitizer can no longer see what their globals still hold: it would
// report the libraries' own caches as leaks of an unknown module. Video
// stays up for the whole test process, as in the game.
class KeepVideoLoaded : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("DISPLAY")) SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
};
const auto* const kKeepVideo = ::testing::AddGlobalTestEnvironment(new KeepVideoLoaded);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run through run_with_xvfb.sh)";
        dir_ = desktoptest::tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // What the mixer really plays goes to a file through SDL's disk
        // driver, at the pace of a sound card.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir_ + "/device.raw").c_str(), 1);
    }
    void TearDown() override {
        // Kept for a look when something failed or when asked to.
        if (!dir_.empty() && !HasFailure() && !std::getenv("MELKEY_KEEP_TEST_OUTPUT")) {
            std::filesystem::remove_all(dir_);
        } else if (!dir_.empty()) {
            std::printf("output kept in %s\n", dir_.c_str());
        }
    }

    std::string dir_;
    desktoptest::LogCapture log_;
};

TEST_F(WindowTest, LiveScriptLooksLikeTheHeadlessOne) {
    engine::ScriptParse parse = engine::parseScript(kScript);
    ASSERT_TRUE(parse.ok());
    std::string live = dir_ + "/live", headless = dir_ + "/headless";
    int deviceFrames = 0, deviceRate = 0;
    {
        std::string why;
        std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
        ASSERT_TRUE(sdl) << why;
        engine::Director::create(*sdl, MELKEY_TEST_DATA);
        auto app = std::make_unique<desktoptest::TestSceneApp>();
        EXPECT_EQ(engine::runScriptLive(parse.script, *sdl, live, 1.0 / 60.0), 0);
        EXPECT_EQ(app->presses(), 1);
        int w = 0, h = 0;
        sdl->windowSize(w, h);
        EXPECT_EQ(w, 960);
        EXPECT_EQ(h, 640);
        deviceFrames = sdl->audio().obtainedBufferFrames();
        deviceRate = sdl->audio().obtainedRate();
        std::printf("renderer %s, audio %d Hz, %d frames per mixer callback\n", sdl->rendererName().c_str(), deviceRate,
                    deviceFrames);
        RecordProperty("renderer", sdl->rendererName());
        RecordProperty("audio_buffer_frames", deviceFrames);
        engine::Director::destroy();
        app.reset();
        engine::AutoreleasePool::current().drain();
    }
    {
        engine::HeadlessRunner runner(MELKEY_TEST_DATA);
        ASSERT_TRUE(runner.launch(std::make_unique<desktoptest::TestSceneApp>()));
        ASSERT_EQ(engine::runScriptHeadless(parse.script, runner, headless), 0);
    }
    for (const char* name : {"before", "after"}) {
        auto window = desktoptest::loadPng(live + "/" + name + ".png");
        auto expected = desktoptest::loadPng(headless + "/" + name + ".png");
        ASSERT_TRUE(window && expected) << name;
        ASSERT_EQ(window->width, expected->width);
        ASSERT_EQ(window->height, expected->height);
        double difference = desktoptest::meanDifference(*window, *expected);
        std::printf("%s: mean difference window/headless %.4f\n", name, difference);
        EXPECT_LT(difference, 1.0) << name;
        for (const Sample& s : kSamples) {
            Rgb want = std::string(name) == "before" ? s.before : s.after;
            EXPECT_LE(colourDistance(designPixel(*window, s.design), want), 4)
                << name << " " << s.what << ": " << designPixel(*window, s.design);
        }
    }
    // The press was heard: by the mixer's device, and in the mixdown.
    EXPECT_EQ(deviceRate, 48000);
    EXPECT_GE(deviceFrames, 256);
    EXPECT_LE(deviceFrames, 512);
    std::vector<std::uint8_t> raw = desktoptest::readFile(dir_ + "/device.raw");
    int loudest = 0;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        auto s = static_cast<std::int16_t>(raw[i] | raw[i + 1] << 8);
        loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    }
    EXPECT_GT(loudest, 1000) << raw.size() << " bytes from the audio device";
    auto wav = desktoptest::readWav(live + "/sound.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(desktoptest::peakBetween(*wav, 0, 0.25), 0);
    EXPECT_GT(desktoptest::peakBetween(*wav, 0.25, 10), 1000);
}

TEST_F(WindowTest, StretchedWindowMapsDrawingAndClicksBothWays) {
    std::string why;
    std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
    ASSERT_TRUE(sdl) << why;
    engine::Director& director = engine::Director::create(*sdl, MELKEY_TEST_DATA);
    auto app = std::make_unique<desktoptest::TestSceneApp>();
    const int kW = 1200, kH = 400;
    enum class Step { Resize, Click, Shoot, Done } step = Step::Resize;
    double deadline = 0;
    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        double now = sdl->now();
        if (deadline == 0) deadline = now + 10;
        if (now > deadline) {
            ADD_FAILURE() << "timed out in step " << static_cast<int>(step);
            director.end();
            return now + 1;
        }
        int w = 0, h = 0;
        switch (step) {
            case Step::Resize:
                sdl->setWindowSize(kW, kH);
                step = Step::Click;
                break;
            case Step::Click:
                SDL_GetRendererOutputSize(sdl->renderer(), &w, &h);
                sdl->windowSize(w, h);
                if (w != kW || h != kH) break;
                // A click at the button's design centre, through the stretch.
                {
                    engine::InputEvent e;
                    e.kind = engine::InputEvent::Kind::TouchDown;
                    e.position = desktoptest::kButtonCentre;
                    sdl->injectInput(e);
                    e.kind = engine::InputEvent::Kind::TouchUp;
                    sdl->injectInput(e);
                }
                step = Step::Shoot;
                break;
            case Step::Shoot:
                if (app->presses() == 0) break;
                sdl->requestScreenshot(dir_ + "/stretched.png");
                step = Step::Done;
                break;
            case Step::Done:
                if (!sdl->screenshotPending()) director.end();
                break;
        }
        return now + 0.01;
    };
    EXPECT_EQ(engine::runApplication(1.0 / 60.0, hooks), 0);
    EXPECT_EQ(app->presses(), 1);
    ASSERT_TRUE(sdl->lastScreenshotSaved());
    auto window = desktoptest::loadPng(dir_ + "/stretched.png");
    engine::Director::destroy();
    app.reset();
    engine::AutoreleasePool::current().drain();
    sdl.reset();
    ASSERT_TRUE(window);
    ASSERT_EQ(window->width, kW);
    ASSERT_EQ(window->height, kH);

    engine::HeadlessRunner runner(MELKEY_TEST_DATA);
    ASSERT_TRUE(runner.launch(std::make_unique<desktoptest::TestSceneApp>()));
    runner.tap(desktoptest::kButtonCentre);
    runner.frame();
    auto expected = engine::renderScreenshot(runner.backend(), runner.backend().lastFrame(), kW, kH);
    ASSERT_TRUE(expected);
    double difference = desktoptest::meanDifference(*window, *expected);
    std::printf("stretched: mean difference window/headless %.4f\n", difference);
    EXPECT_LT(difference, 1.0);
    for (const Sample& s : kSamples) {
        EXPECT_LE(colourDistance(designPixel(*window, s.design), s.after), 4)
            << s.what << ": " << designPixel(*window, s.design);
    }
}

// Input from the X server itself (xdotool), not pushed into SDL's queue:
// a mouse click on the button and two keys reach the scene.
TEST_F(WindowTest, RealMouseAndKeysFromTheXServerReachTheScene) {
#ifndef MELKEY_XDOTOOL
    GTEST_SKIP() << "xdotool not found when configuring";
#else
    std::string why;
    std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
    ASSERT_TRUE(sdl) << why;
    engine::Director& director = engine::Director::create(*sdl, MELKEY_TEST_DATA);
    auto app = std::make_unique<desktoptest::TestSceneApp>();
    sdl->setSoundLogging(true);
    bool sent = false;
    double sentAt = 0;
    int commandStatus = -1;
    double giveUpAt = 0;
    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        double now = sdl->now();
        if (giveUpAt == 0) giveUpAt = now + 10;
        if (director.frameCount() < 3) return now + 0.01;
        if (!sent) {
            int wx = 0, wy = 0, px = 0, py = 0;
            SDL_GetWindowPosition(sdl->window(), &wx, &wy);
            sdl->inputFit().toPixel(desktoptest::kButtonCentre, px, py);
            std::string command = std::string(MELKEY_XDOTOOL) + " mousemove " + std::to_string(wx + px) + " " +
                                  std::to_string(wy + py) + " click 1 key Escape key a";
            // No --sync: under Xvfb it stalled for some 15 s before moving on.
            commandStatus = std::system(command.c_str());
            sentAt = sdl->now();
            sent = true;
        }
        bool heard = app->presses() == 1 && app->keysUp().size() == 2;
        if (heard || now > giveUpAt) director.end();
        return now + 0.01;
    };
    EXPECT_EQ(engine::runApplication(1.0 / 60.0, hooks), 0);
    EXPECT_EQ(commandStatus, 0);
    EXPECT_EQ(app->presses(), 1);
    EXPECT_EQ(app->keysDown(), (std::vector<int>{engine::kBackKey, SDLK_a}));
    EXPECT_EQ(app->keysUp(), (std::vector<int>{engine::kBackKey, SDLK_a}));
    // The click's sound is asked for when its event is read, not at the next
    // frame: printed, not asserted (speed is for benchmarks).
    ASSERT_EQ(sdl->soundLog().size(), 1u);
    std::printf("click handled %.2f ms after xdotool returned (a frame is %.2f ms)\n",
                (sdl->soundLog()[0].callTime - sentAt) * 1000, 1000.0 / 60);
    engine::Director::destroy();
    app.reset();
    engine::AutoreleasePool::current().drain();
#endif
}

// A live run writes its sound as it goes: while a long wait runs, the WAV's
// header already tells of the tap's sound. Once it does, the run is stopped
// as Ctrl-C would, and the file is closed whole.
TEST_F(WindowTest, LiveScriptWritesItsSoundAsItGoes) {
    engine::ScriptParse parse = engine::parseScript("tap 480 320\nwait 30\n");
    ASSERT_TRUE(parse.ok());
    const std::string live = dir_ + "/live";
    // More than the tap's sound, so it is all in.
    const std::uint32_t wanted = 48000 * 4 * 2;
    std::uint32_t seen = 0;
    std::atomic<bool> running{true};
    engine::installStopSignals();
    std::thread watcher([&] {
        while (running) {
            std::uint8_t header[44] = {};
            if (std::FILE* f = std::fopen((live + "/sound.wav").c_str(), "rb")) {
                if (std::fread(header, 1, sizeof header, f) == sizeof header) {
                    seen = static_cast<std::uint32_t>(header[40] | header[41] << 8 | header[42] << 16 |
                                                      static_cast<std::uint32_t>(header[43]) << 24);
                }
                std::fclose(f);
            }
            if (seen >= wanted) {
                ::kill(::getpid(), SIGINT);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    int result = -1;
    std::string why;
    if (std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why)) {
        engine::Director::create(*sdl, MELKEY_TEST_DATA);
        auto app = std::make_unique<desktoptest::TestSceneApp>();
        result = engine::runScriptLive(parse.script, *sdl, live, 1.0 / 60.0);
        engine::Director::destroy();
        app.reset();
        engine::AutoreleasePool::current().drain();
    }
    running = false;
    watcher.join();
    engine::removeStopSignals();
    ASSERT_NE(result, -1) << "no window: " << why;
    EXPECT_GE(seen, wanted) << "the WAV told of no sound while the run went on";
    EXPECT_EQ(result, 130);
    auto wav = desktoptest::readWav(live + "/sound.wav");
    ASSERT_TRUE(wav);
    EXPECT_GE(wav->frames() * 4, seen);
    EXPECT_GT(desktoptest::peakBetween(*wav, 0, 1), 1000) << "the tap's sound";
}

// The desktop start picks the window when there is a display.
TEST_F(WindowTest, DesktopStartPlaysTheScriptOnTheWindow) {
    engine::DesktopOptions options;
    options.assetRoot = MELKEY_TEST_DATA;
    options.scriptPath = dir_ + "/run.script";
    options.outDir = dir_ + "/out";
    std::ofstream(options.scriptPath) << "wait 0.2\ntap 480 320\nscreenshot pressed\n";
    EXPECT_EQ(engine::runDesktop(options, [] { return std::make_unique<desktoptest::TestSceneApp>(); }), 0);
    EXPECT_EQ(log_.count("renderer"), 1);  // the window's start-up line
    auto shot = desktoptest::loadPng(dir_ + "/out/pressed.png");
    ASSERT_TRUE(shot);
    EXPECT_LE(colourDistance(designPixel(*shot, {480, 490}), {0, 0, 128}), 4);
}

// No sound card: the window still opens, sounds are still checked, and
// playing them is silent.
TEST_F(WindowTest, WithoutASoundCardTheGameGoesOnSilently) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string why;
    std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
    ASSERT_TRUE(sdl) << why;
    EXPECT_FALSE(sdl->audio().isOpen());
    EXPECT_EQ(log_.count("without sound"), 1);
    std::vector<std::uint8_t> beep = desktoptest::readFile(std::string(MELKEY_TEST_DATA) + "/sounds/beep.wav");
    engine::SoundId id = sdl->loadSound("beep", beep);
    EXPECT_NE(id, 0);
    std::vector<std::uint8_t> cut(beep.begin(), beep.begin() + static_cast<std::ptrdiff_t>(beep.size() / 2));
    EXPECT_EQ(sdl->loadSound("cut", cut), 0);
    engine::SoundStart start;
    start.id = id;
    start.when = sdl->now();
    sdl->playSound(start);
    sdl->pauseAllSounds();
    EXPECT_EQ(log_.count("without sound"), 1);
}

// A note from another thread (a MIDI keyboard's, the microphone's) ends the
// window's wait, whether nothing is due (the game at rest) or a frame is.
TEST_F(WindowTest, ANoteFromAnotherThreadEndsTheWindowsWait) {
    std::string why;
    std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
    ASSERT_TRUE(sdl) << why;
    engine::NoteQueue notes;
    sdl->attachNotes(&notes);
    for (const double timeout : {std::numeric_limits<double>::infinity(), 30.0}) {
        SCOPED_TRACE(timeout);
        std::thread keyboard([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            engine::InputEvent note;
            note.kind = engine::InputEvent::Kind::NoteDown;
            note.note = 4;
            notes.push(note);
        });
        // The window's own events end a wait too, with nothing for the game.
        engine::InputEvent got;
        bool came = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!came && std::chrono::steady_clock::now() < giveUp) {
            came = sdl->nextEvent(got, timeout) && got.kind == engine::InputEvent::Kind::NoteDown;
        }
        keyboard.join();
        EXPECT_TRUE(came);
        EXPECT_EQ(got.note, 4);
    }
    sdl->attachNotes(nullptr);
}

// A SIGTERM taken while the game is busy between two waits (drawing a frame
// after a touch) ends the next wait at once as a quit: it is not left noted
// until some later event comes.
TEST_F(WindowTest, AStopSignalBetweenTwoWaitsEndsTheNextOneAsAQuit) {
    std::string why;
    std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
    ASSERT_TRUE(sdl) << why;
    struct sigaction current {};
    sigaction(SIGTERM, nullptr, &current);
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) GTEST_SKIP() << "SIGTERM is not SDL's";
    engine::NoteQueue notes;
    sdl->attachNotes(&notes);
    const auto waitFor = [&](engine::InputEvent::Kind kind) {
        engine::InputEvent got;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < giveUp)
            if (sdl->nextEvent(got, 30.0) && got.kind == kind) return true;
        return false;
    };
    engine::InputEvent touch;
    touch.kind = engine::InputEvent::Kind::TouchDown;
    touch.position = {100, 100};
    ASSERT_TRUE(sdl->injectInput(touch));
    ASSERT_TRUE(waitFor(engine::InputEvent::Kind::TouchDown));
    raise(SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitFor(engine::InputEvent::Kind::Quit));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    sdl->attachNotes(nullptr);
}

// The game's first window is sized from the display (the usable desktop of
// the display it opens on), and F11 is the window's own key: it switches
// fullscreen and never reaches the game, while other keys still do.
TEST_F(WindowTest, FirstWindowFitsTheDisplayAndF11SwitchesFullscreen) {
    std::string why;
    std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
    ASSERT_TRUE(sdl) << why;
    sdl->setWindowSizeFromDisplay(true);
    ASSERT_TRUE(sdl->openWindow("first", 960, 640));
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    const engine::PixelSize expected = engine::firstWindowSize({960, 640}, {usable.w, usable.h});
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl->window(), &w, &h);
    EXPECT_EQ(w, expected.width);
    EXPECT_EQ(h, expected.height);
    EXPECT_GE(w, 960);

    auto pushKey = [](SDL_Scancode code, SDL_Keycode sym, Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    };
    // Everything the queue holds: the keys that reached the game.
    auto keysReaching = [&] {
        std::vector<int> keys;
        engine::InputEvent e;
        while (sdl->nextEvent(e, 0)) {
            if (e.kind == engine::InputEvent::Kind::KeyDown) keys.push_back(e.keyCode);
        }
        return keys;
    };
    keysReaching();
    EXPECT_FALSE(sdl->fullscreen());
    pushKey(SDL_SCANCODE_F11, SDLK_F11, SDL_KEYDOWN);
    pushKey(SDL_SCANCODE_F11, SDLK_F11, SDL_KEYUP);
    EXPECT_TRUE(keysReaching().empty());
    EXPECT_TRUE(sdl->fullscreen());
    pushKey(SDL_SCANCODE_F11, SDLK_F11, SDL_KEYDOWN);
    pushKey(SDL_SCANCODE_F11, SDLK_F11, SDL_KEYUP);
    pushKey(SDL_SCANCODE_A, SDLK_a, SDL_KEYDOWN);
    pushKey(SDL_SCANCODE_A, SDLK_a, SDL_KEYUP);
    EXPECT_EQ(keysReaching(), (std::vector<int>{SDLK_a}));
    EXPECT_FALSE(sdl->fullscreen());
    EXPECT_EQ(log_.count("fullscreen"), 1);
    EXPECT_EQ(log_.count("windowed"), 1);
}

// On an X server with no window manager (this bare Xvfb) F11 still fills
// the screen: the window itself covers the display, and the picture drawn
// is the whole design stretched over the whole screen (the exact fit), as
// the X server shows it; F11 again puts the window back where it was.
TEST_F(WindowTest, F11FillsTheScreenWithoutAWindowManager) {
#ifndef MELKEY_HAVE_X11
    GTEST_SKIP() << "built without Xlib";
#else
    std::string why;
    std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
    ASSERT_TRUE(sdl) << why;
    ASSERT_FALSE(engine::windowManagerPresent(sdl->window())) << "this test wants a bare X server";
    sdl->setWindowSizeFromDisplay(true);
    engine::Director& director = engine::Director::create(*sdl, MELKEY_TEST_DATA);
    auto app = std::make_unique<desktoptest::TestSceneApp>();
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0) << SDL_GetError();
    auto pushF11 = [] {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = SDL_SCANCODE_F11;
            e.key.keysym.sym = SDLK_F11;
            SDL_PushEvent(&e);
        }
    };
    enum class Step { Open, Fill, Look, Back, Done } step = Step::Open;
    engine::PixelRect before, filled, after;
    std::optional<Picture> shown;
    double deadline = 0;
    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        const double now = sdl->now();
        if (deadline == 0) deadline = now + 20;
        if (now > deadline) {
            ADD_FAILURE() << "timed out in step " << static_cast<int>(step);
            director.end();
            return now + 1;
        }
        const engine::PixelRect real = desktoptest::realPlace(sdl->window());
        switch (step) {
            case Step::Open:
                if (director.framesDrawn() < 1) break;
                before = real;
                pushF11();
                step = Step::Fill;
                break;
            case Step::Fill:
                if (real.width != screen.w || real.height != screen.h) break;
                filled = real;
                step = Step::Look;
                break;
            case Step::Look:
                // The picture drawn for the new size reaches the screen a
                // moment after the size: looked at until it is there.
                shown = desktoptest::grabScreen();
                if (!shown || colourDistance(designPixel(*shown, {860, 520}), {0, 0, 255}) > 4) break;
                pushF11();
                step = Step::Back;
                break;
            case Step::Back:
                if (real.width != before.width || real.height != before.height) break;
                after = real;
                step = Step::Done;
                director.end();
                break;
            case Step::Done: break;
        }
        return now + 0.02;
    };
    EXPECT_EQ(engine::runApplication(1.0 / 60.0, hooks), 0);
    int w = 0, h = 0;
    sdl->windowSize(w, h);
    EXPECT_EQ(w, before.width);
    EXPECT_EQ(h, before.height);
    engine::Director::destroy();
    app.reset();
    engine::AutoreleasePool::current().drain();
    sdl.reset();
    ASSERT_EQ(step, Step::Done);
    EXPECT_EQ(filled, (engine::PixelRect{screen.x, screen.y, screen.w, screen.h}));
    EXPECT_EQ(after, before);
    EXPECT_NE(before.width, screen.w);
    ASSERT_TRUE(shown);

    engine::HeadlessRunner runner(MELKEY_TEST_DATA);
    ASSERT_TRUE(runner.launch(std::make_unique<desktoptest::TestSceneApp>()));
    runner.frame();
    auto expected = engine::renderScreenshot(runner.backend(), runner.backend().lastFrame(), screen.w, screen.h);
    ASSERT_TRUE(expected);
    const double difference = desktoptest::meanDifference(*shown, *expected);
    std::printf("fullscreen without a window manager: mean difference screen/headless %.4f\n", difference);
    EXPECT_LT(difference, 1.0);
    for (const Sample& s : kSamples) {
        EXPECT_LE(colourDistance(designPixel(*shown, s.design), s.before), 4)
            << s.what << ": " << designPixel(*shown, s.design);
    }
#endif
}

}  // namespace
