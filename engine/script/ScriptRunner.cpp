#include "engine/script/ScriptRunner.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/base/StopRequest.h"
#include "engine/run/Screenshot.h"
#include "engine/run/SoundMixdown.h"

namespace engine {
namespace {

bool makeOutDir(const std::string& outDir) {
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) logError("script", "cannot make \"" + outDir + "\": " + ec.message());
    return !ec;
}

std::string outFile(const std::string& outDir, const std::string& name) {
    return (std::filesystem::path(outDir) / name).string();
}

std::string where(const ScriptCommand& c) { return "line " + std::to_string(c.line) + ": "; }

void logStop(int signal, int line) {
    logWarn("script", "line " + std::to_string(line) + ": stopped by " + stopSignalName(signal) +
                          "; what the run made so far is kept");
}

// Waits on the window are cut into pieces this long, so a stop signal is seen
// within one.
constexpr double kStopPoll = 0.25;

InputEvent inputOf(InputEvent::Kind kind, const ScriptCommand& c) {
    InputEvent e;
    e.kind = kind;
    e.position = c.position;
    e.touchId = c.finger;
    e.keyCode = c.keyCode;
    return e;
}

}  // namespace

int runScriptHeadless(const Script& script, HeadlessRunner& runner, const std::string& outDir) {
    using Kind = ScriptCommand::Kind;
    if (!makeOutDir(outDir)) return 1;
    // The sound is mixed and written as the run goes, and the records mixed
    // are let go, so a run of any length holds the same memory.
    RunRecording recording(runner.director().assets(), outFile(outDir, "sound.wav"), 0);
    if (!recording.open()) return 1;
    HeadlessBackend& backend = runner.backend();
    auto follow = [&] {
        recording.feed(backend.soundLog(), 0, backend.now());
        backend.clearSoundLog();
    };
    follow();
    runner.setAfterFrame(follow);
    struct Unhook {
        HeadlessRunner& runner;
        ~Unhook() { runner.setAfterFrame(nullptr); }
    } unhook{runner};
    int failures = 0;
    int stopped = 0;
    for (const ScriptCommand& c : script.commands) {
        // A stop asked for by a signal ends the run the way its end does.
        if ((stopped = stopSignal()) != 0) {
            logStop(stopped, c.line);
            break;
        }
        if (runner.director().hasEnded()) {
            logError("script", where(c) + "the game ended before the script did");
            recording.end(runner.now());
            return 1;
        }
        switch (c.kind) {
            case Kind::Tap: runner.tap(c.position, c.finger); break;
            case Kind::Down: runner.touchDown(c.position, c.finger); break;
            case Kind::Move: runner.touchMove(c.position, c.finger); break;
            case Kind::Up: runner.touchUp(c.position, c.finger); break;
            case Kind::KeyDown: runner.keyDown(c.keyCode); break;
            case Kind::KeyUp: runner.keyUp(c.keyCode); break;
            case Kind::PressKey: runner.pressKey(c.keyCode); break;
            case Kind::Background: runner.enterBackground(); break;
            case Kind::Foreground: runner.enterForeground(); break;
            case Kind::Wait:
                if (!runner.advance(c.seconds)) {
                    stopped = stopSignal();
                    logStop(stopped, c.line);
                }
                break;
            case Kind::Screenshot:
                runner.frame();
                if (std::string why; !writeScreenshot(runner.backend(), runner.backend().lastFrame(),
                                                      outFile(outDir, c.name + ".png"), 960, 640, &why)) {
                    logError("script", where(c) + "screenshot \"" + c.name + "\" not written: " + why);
                    ++failures;
                }
                break;
        }
        if (stopped) break;
    }
    // What was recorded so far is closed properly, a stopped run's too.
    follow();
    // A failed write has said so, once, naming the file.
    if (!recording.end(runner.now())) ++failures;
    return stopped ? stoppedExitStatus(stopped) : failures == 0 ? 0 : 1;
}

int runScriptLive(const Script& script, SdlBackend& backend, const std::string& outDir, double frameInterval) {
    using Kind = ScriptCommand::Kind;
    if (!makeOutDir(outDir)) return 1;
    if (frameInterval <= 0) frameInterval = backend.refreshInterval();
    Director& director = Director::instance();
    backend.setSoundLogging(true);
    const double never = std::numeric_limits<double>::infinity();
    std::size_t next = 0;
    double start = std::nan("");
    double resumeAt = 0;
    bool shooting = false;
    bool finished = false;
    int failures = 0;
    int stopped = 0;

    RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        double now = backend.now();
        if (std::isnan(start)) start = now;
        for (;;) {
            if (shooting) {
                // A stopped game draws no frames: show the last one again.
                if (backend.screenshotPending() && !director.isAnimating()) backend.presentAgain();
                if (backend.screenshotPending()) return now + frameInterval;
                if (!backend.lastScreenshotSaved()) ++failures;
                shooting = false;
            }
            if (!finished && stopSignal()) {
                stopped = stopSignal();
                logStop(stopped, next > 0 ? script.commands[next - 1].line : 0);
                finished = true;
                director.end();
            }
            if (finished) return never;
            if (now < resumeAt) return std::min(resumeAt, now + kStopPoll);
            if (next >= script.commands.size()) {
                if (!finished) {
                    finished = true;
                    director.end();
                }
                return never;
            }
            const ScriptCommand& c = script.commands[next++];
            bool pushed = true;
            switch (c.kind) {
                case Kind::Tap:
                    pushed = backend.injectInput(inputOf(InputEvent::Kind::TouchDown, c)) &&
                             backend.injectInput(inputOf(InputEvent::Kind::TouchUp, c));
                    break;
                case Kind::Down: pushed = backend.injectInput(inputOf(InputEvent::Kind::TouchDown, c)); break;
                case Kind::Move: pushed = backend.injectInput(inputOf(InputEvent::Kind::TouchMove, c)); break;
                case Kind::Up: pushed = backend.injectInput(inputOf(InputEvent::Kind::TouchUp, c)); break;
                case Kind::KeyDown: pushed = backend.injectInput(inputOf(InputEvent::Kind::KeyDown, c)); break;
                case Kind::KeyUp: pushed = backend.injectInput(inputOf(InputEvent::Kind::KeyUp, c)); break;
                case Kind::PressKey:
                    pushed = backend.injectInput(inputOf(InputEvent::Kind::KeyDown, c)) &&
                             backend.injectInput(inputOf(InputEvent::Kind::KeyUp, c));
                    break;
                case Kind::Background:
                    pushed = backend.injectInput(inputOf(InputEvent::Kind::EnterBackground, c));
                    break;
                case Kind::Foreground:
                    pushed = backend.injectInput(inputOf(InputEvent::Kind::EnterForeground, c));
                    break;
                case Kind::Wait: resumeAt = now + c.seconds; break;
                case Kind::Screenshot:
                    backend.requestScreenshot(outFile(outDir, c.name + ".png"));
                    shooting = true;
                    break;
            }
            if (!pushed) {
                logError("script", where(c) + "SDL refused the input event");
                ++failures;
            }
        }
    };
    int result = runApplication(frameInterval, hooks);
    if (result != 0) return result;
    if (!finished) {
        logError("script", "the game ended before the script did");
        return 1;
    }
    if (!writeSoundMixdown(backend.soundLog(), director.assets(), outFile(outDir, "sound.wav"), start, backend.now())) {
        ++failures;
    }
    return stopped ? stoppedExitStatus(stopped) : failures == 0 ? 0 : 1;
}

}  // namespace engine
