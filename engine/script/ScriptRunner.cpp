#include "engine/script/ScriptRunner.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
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

// A wait at rest is a single turn of the loop on the virtual clock, however
// long: it is run a piece of virtual time at a time, the sound of each piece
// written before the next, so a stop signal is seen within one piece and the
// recording never has a long stretch to write at once.
constexpr double kRecordPiece = 1.0;

bool advanceRecording(HeadlessRunner& runner, double seconds, const std::function<void()>& follow) {
    const double end = runner.now() + seconds;
    do {
        if (!runner.advance(std::min(kRecordPiece, end - runner.now()))) return false;
        follow();
    } while (runner.now() < end);
    return true;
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
        for (const InputEvent& e : inputEventsOf(c)) runner.deliver(e);
        if (c.kind == Kind::Wait && !advanceRecording(runner, c.seconds, follow)) {
            stopped = stopSignal();
            logStop(stopped, c.line);
        }
        if (c.kind == Kind::Screenshot) {
            runner.frame();
            if (std::string why; !writeScreenshot(runner.backend(), runner.backend().lastFrame(),
                                                  outFile(outDir, c.name + ".png"), 960, 640, &why)) {
                logError("script", where(c) + "screenshot \"" + c.name + "\" not written: " + why);
                ++failures;
            }
        }
        if (stopped) break;
    }
    // What was recorded so far is closed properly, a stopped run's too.
    follow();
    // A failed write has said so, once, naming the file.
    if (!recording.end(runner.now())) ++failures;
    return stopped ? stoppedExitStatus(stopped) : failures == 0 ? 0 : 1;
}

namespace {

// A script played on the window in real time: between frames the main loop
// asks what is due (beforeWait), and the run pushes the commands that have
// come due into SDL's queue, as a person's input would arrive.
class LiveRun {
public:
    LiveRun(const Script& script, SdlBackend& backend, const std::string& outDir, double frameInterval)
        : script_(script), backend_(backend), outDir_(outDir), frameInterval_(frameInterval) {}

    // The main loop's question: when to look again (infinity: never).
    double beforeWait() {
        const double now = backend_.now();
        if (std::isnan(start_)) start_ = now;
        for (;;) {
            if (shooting_ && !screenshotDone()) return now + frameInterval_;
            if (!finished_ && stopSignal()) {
                stopped_ = stopSignal();
                logStop(stopped_, next_ > 0 ? script_.commands[next_ - 1].line : 0);
                finish();
            }
            if (finished_) return kNever;
            if (now < resumeAt_) return std::min(resumeAt_, now + kStopPoll);
            if (next_ >= script_.commands.size()) {
                finish();
                return kNever;
            }
            run(script_.commands[next_++], now);
        }
    }

    // After the loop has ended: writes the sound and says how it went.
    int result() {
        if (!finished_) {
            logError("script", "the game ended before the script did");
            return 1;
        }
        if (!writeSoundMixdown(backend_.soundLog(), Director::instance().assets(), outFile(outDir_, "sound.wav"),
                               start_, backend_.now())) {
            ++failures_;
        }
        return stopped_ ? stoppedExitStatus(stopped_) : failures_ == 0 ? 0 : 1;
    }

private:
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    // False while the screenshot asked for waits for its frame.
    bool screenshotDone() {
        // A stopped game draws no frames: show the last one again.
        if (backend_.screenshotPending() && !Director::instance().isAnimating()) backend_.presentAgain();
        if (backend_.screenshotPending()) return false;
        if (!backend_.lastScreenshotSaved()) ++failures_;
        shooting_ = false;
        return true;
    }

    void run(const ScriptCommand& c, double now) {
        for (const InputEvent& e : inputEventsOf(c)) {
            if (!backend_.injectInput(e)) {
                logError("script", where(c) + "SDL refused the input event");
                ++failures_;
                break;
            }
        }
        if (c.kind == ScriptCommand::Kind::Wait) resumeAt_ = now + c.seconds;
        if (c.kind == ScriptCommand::Kind::Screenshot) {
            backend_.requestScreenshot(outFile(outDir_, c.name + ".png"));
            shooting_ = true;
        }
    }

    void finish() {
        if (finished_) return;
        finished_ = true;
        Director::instance().end();
    }

    const Script& script_;
    SdlBackend& backend_;
    const std::string outDir_;
    const double frameInterval_;
    std::size_t next_ = 0;
    double start_ = std::nan("");
    double resumeAt_ = 0;
    bool shooting_ = false;
    bool finished_ = false;
    int failures_ = 0;
    int stopped_ = 0;
};

}  // namespace

int runScriptLive(const Script& script, SdlBackend& backend, const std::string& outDir, double frameInterval) {
    if (!makeOutDir(outDir)) return 1;
    if (frameInterval <= 0) frameInterval = backend.refreshInterval();
    backend.setSoundLogging(true);
    LiveRun run(script, backend, outDir, frameInterval);
    RunLoopHooks hooks;
    hooks.beforeWait = [&run] { return run.beforeWait(); };
    if (int result = runApplication(frameInterval, hooks); result != 0) return result;
    return run.result();
}

}  // namespace engine
