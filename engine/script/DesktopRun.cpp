#include "engine/script/DesktopRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/base/Log.h"
#include "engine/base/StopRequest.h"
#include "engine/base/System.h"
#include "engine/input/MidiInput.h"
#include "engine/io/AssetStore.h"
#include "engine/run/HeadlessRunner.h"
#include "engine/runtime/Director.h"
#ifdef MELKEY_LISTEN
#include "engine/script/Listening.h"
#endif
#include "engine/script/ScriptRunner.h"

namespace engine {

bool parseDesktopArguments(int argc, char** argv, DesktopOptions& options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An empty word or the next flag is no value: `--out ''` would
        // otherwise write into the current folder, `--out --headless` into
        // a folder named "--headless".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) return false;
            out = argv[++i];
            return true;
        };
        bool ok = true;
        if (std::strcmp(arg, "--script") == 0) {
            ok = value(options.scriptPath);
        } else if (std::strcmp(arg, "--out") == 0) {
            ok = value(options.outDir);
        } else if (std::strcmp(arg, "--assets") == 0) {
            ok = value(options.assetRoot);
        } else if (std::strcmp(arg, "--headless") == 0) {
            options.headless = true;
        } else if (std::strcmp(arg, "--listen") == 0) {
            options.listen = true;
        } else if (std::strcmp(arg, "--listen-device") == 0) {
            ok = value(options.listenDevice);
        } else {
            if (error) *error = std::string("unknown argument \"") + arg + "\"";
            return false;
        }
        if (!ok) {
            if (error) *error = std::string(arg) + " needs a value";
            return false;
        }
        // An empty file or folder name has no meaning (and "" as a path
        // throws inside std::filesystem).
        bool empty = (std::strcmp(arg, "--script") == 0 && options.scriptPath.empty()) ||
                     (std::strcmp(arg, "--out") == 0 && options.outDir.empty()) ||
                     (std::strcmp(arg, "--assets") == 0 && options.assetRoot.empty()) ||
                     (std::strcmp(arg, "--listen-device") == 0 && options.listenDevice.empty());
        if (empty) {
            if (error) *error = std::string(arg) + " needs a value that is not empty";
            return false;
        }
    }
    return true;
}

std::string assetRootBesideExecutable(const std::string& name) {
    const std::string folder = executableFolder();
    if (folder.empty()) return {};
    std::error_code ignored;
    for (const std::string& candidate : {folder + "assets", folder + "../share/" + name}) {
        if (std::filesystem::is_directory(candidate, ignored)) {
            return std::filesystem::weakly_canonical(candidate, ignored).string();
        }
    }
    return {};
}

int runDesktop(const DesktopOptions& options, const std::function<std::unique_ptr<Application>()>& makeApp) {
    // One line for a missing asset folder, not one per file the game asks for.
    if (std::string why = AssetStore::checkRoot(options.assetRoot); !why.empty()) {
        logError("desktop", why);
        return 1;
    }
    Script script;
    const bool scripted = !options.scriptPath.empty();
    if (scripted) {
        ScriptParse parse = loadScriptFile(options.scriptPath);
        if (!parse.ok()) {
            logError("script", options.scriptPath + ":\n" + parse.errorText());
            return 1;
        }
        script = std::move(parse.script);
    }
    // Before SDL starts, which takes SIGINT and SIGTERM only when no one else
    // has: a scripted run ends at its next frame, with what it made so far.
    struct StopSignals {
        explicit StopSignals(bool wanted) : installed(wanted) {
            if (installed) installStopSignals();
        }
        ~StopSignals() {
            if (installed) removeStopSignals();
        }
        bool installed;
    } stopSignals(!options.scriptPath.empty() || options.headless);
    std::string whyNot = "asked for headless";
    std::unique_ptr<SdlBackend> sdl = options.headless ? nullptr : SdlBackend::create(&whyNot);
    if (sdl) {
        // Scripts keep the design size, so their screenshots are the same everywhere.
        sdl->setWindowSizeFromDisplay(!scripted);
        sdl->setFullscreen(options.fullscreen);
        Director::create(*sdl, options.assetRoot);
        std::unique_ptr<Application> app = makeApp();
        RunLoopHooks hooks;
        if (const char* exitAfter = std::getenv("MELKEY_EXIT_AFTER_FIRST_FRAME"); exitAfter && *exitAfter) {
            // Start-up measurements end the process the moment the first frame
            // is on the screen, before any teardown.
            hooks.afterFrame = [] {
                std::fflush(nullptr);
                std::_Exit(0);
            };
        }
        // MIDI keyboards play the game, not a script.
        NoteQueue notes;
        std::unique_ptr<MidiInput> midi;
        if (!scripted) {
            sdl->attachNotes(&notes);
            midi = std::make_unique<MidiInput>(notes, MidiInput::systemFromEnvironment());
        }
#ifdef MELKEY_LISTEN
        // The microphone only when asked for, now or last time.
        std::unique_ptr<Listening> listening;
        if (!scripted) {
            const std::string settingFile = listenSettingFile();
            listening = std::make_unique<Listening>(*sdl, notes, options.listenDevice, settingFile);
            if (options.listen || readListenSetting(settingFile)) listening->set(true, false);
        }
#else
        if (options.listen) logWarn("listen", "this build cannot listen (built without aubio)");
#endif
        int result =
            scripted ? runScriptLive(script, *sdl, options.outDir) : runApplication(sdl->refreshInterval(), hooks);
#ifdef MELKEY_LISTEN
        listening.reset();
#endif
        midi.reset();
        sdl->attachNotes(nullptr);
        Director::destroy();
        app.reset();
        AutoreleasePool::current().drain();
        return result;
    }
    std::string outDir = options.outDir;
    if (!scripted) {
        if (options.fallbackScript.empty() || !options.beforeFallback) {
            logError("desktop", whyNot + ": nothing to play on without a script (--script FILE)");
            return 2;
        }
        outDir = options.beforeFallback(whyNot);
        if (outDir.empty()) return 1;
        ScriptParse parse = parseScript(options.fallbackScript);
        if (!parse.ok()) {
            logError("script", "the script played without a window:\n" + parse.errorText());
            return 1;
        }
        script = std::move(parse.script);
    } else if (!options.headless) {
        // Asked for, the caller knows why.
        logInfo("desktop", whyNot + ": running the script headless");
    }
    HeadlessRunner runner(options.assetRoot);
    if (!runner.launch(makeApp())) return 1;
    return runScriptHeadless(script, runner, outDir);
}

}  // namespace engine
