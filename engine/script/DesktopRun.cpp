#include "engine/script/DesktopRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/base/Log.h"
#include "engine/input/MidiInput.h"
#include "engine/run/HeadlessRunner.h"
#include "engine/runtime/Director.h"
#include "engine/script/ScriptRunner.h"

namespace engine {

bool parseDesktopArguments(int argc, char** argv, DesktopOptions& options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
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
        } else {
            if (error) *error = std::string("unknown argument \"") + arg + "\"";
            return false;
        }
        if (!ok) {
            if (error) *error = std::string(arg) + " needs a value";
            return false;
        }
    }
    return true;
}

int runDesktop(const DesktopOptions& options, const std::function<std::unique_ptr<Application>()>& makeApp) {
    Script script;
    if (!options.scriptPath.empty()) {
        ScriptParse parse = loadScriptFile(options.scriptPath);
        if (!parse.ok()) {
            logError("script", options.scriptPath + ":\n" + parse.errorText());
            return 1;
        }
        script = std::move(parse.script);
    }
    std::string whyNot = "asked for headless";
    std::unique_ptr<SdlBackend> sdl = options.headless ? nullptr : SdlBackend::create(&whyNot);
    if (sdl) {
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
        if (options.scriptPath.empty()) {
            sdl->attachNotes(&notes);
            midi = std::make_unique<MidiInput>(notes, MidiInput::systemFromEnvironment());
        }
        int result = options.scriptPath.empty() ? runApplication(sdl->refreshInterval(), hooks)
                                                : runScriptLive(script, *sdl, options.outDir);
        midi.reset();
        sdl->attachNotes(nullptr);
        Director::destroy();
        app.reset();
        AutoreleasePool::current().drain();
        return result;
    }
    if (options.scriptPath.empty()) {
        logError("desktop", whyNot + ": nothing to play on without a script (--script FILE)");
        return 2;
    }
    logInfo("desktop", whyNot + ": running the script headless");
    HeadlessRunner runner(options.assetRoot);
    if (!runner.launch(makeApp())) return 1;
    return runScriptHeadless(script, runner, options.outDir);
}

}  // namespace engine
