#include "engine/script/DesktopRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/base/Log.h"
#include "engine/base/StopRequest.h"
#include "engine/io/AssetStore.h"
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
        // An empty file or folder name has no meaning (and "" as a path
        // throws inside std::filesystem).
        bool empty = (std::strcmp(arg, "--script") == 0 && options.scriptPath.empty()) ||
                     (std::strcmp(arg, "--out") == 0 && options.outDir.empty()) ||
                     (std::strcmp(arg, "--assets") == 0 && options.assetRoot.empty());
        if (empty) {
            if (error) *error = std::string(arg) + " needs a value that is not empty";
            return false;
        }
    }
    return true;
}

int runDesktop(const DesktopOptions& options, const std::function<std::unique_ptr<Application>()>& makeApp) {
    // One line for a missing asset folder, not one per file the game asks for.
    if (std::string why = AssetStore::checkRoot(options.assetRoot); !why.empty()) {
        logError("desktop", why);
        return 1;
    }
    Script script;
    if (!options.scriptPath.empty()) {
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
        int result = options.scriptPath.empty() ? runApplication(sdl->refreshInterval(), hooks)
                                                : runScriptLive(script, *sdl, options.outDir);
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
