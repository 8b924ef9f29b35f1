// The desktop game's start: a real window when there is a display, the
// headless backend when there is none, and optionally a script played on
// either (see docs/script-format.md).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Settings.h"
#include "engine/runtime/Application.h"

namespace engine {

struct DesktopOptions {
    std::string assetRoot;              // where the game's files are
    std::string scriptPath;             // empty: just play
    std::string outDir = "script-out";  // screenshots and sound.wav of a script
    bool headless = false;              // never open a window
    bool fullscreen = false;            // fill the screen from the start (the caller's flag)
    std::string windowClass;            // the window's class (a desktop entry's StartupWMClass)
    std::string iconPath;               // the window's icon (PNG); empty: SDL's own
    // The volume and mute asked for on the command line (else the settings
    // file's, else 100 and sound on); remembered when the window plays.
    std::optional<int> volume;
    std::optional<bool> muted;
    // The folder of the settings file under the user's data folder
    // (SDL_GetPrefPath: ~/.local/share/NAME/settings.txt). Only a window
    // played without a script reads it and writes it; empty: no file.
    std::string settingsName;
    bool listen = false;       // listen to the microphone from the start (--listen)
    std::string listenDevice;  // the capture device listened to (empty: the default)
    // Played headless instead when there is no window and no script: first
    // `beforeFallback` is told why there is no window and returns the
    // output folder (empty: play nothing, and fail).
    std::string fallbackScript;
    std::function<std::string(const std::string& whyNoWindow)> beforeFallback;
};

// The keys of the desktop's settings file, one row each: a new setting is
// one more row here.
const std::vector<SettingRule>& desktopSettingRules();

// The game's files beside the executable: `assets/` next to it (a build
// tree) or `../share/<name>/` (an installed prefix). Empty when neither is
// there or SDL cannot tell where the executable is.
std::string assetRootBesideExecutable(const std::string& name);

// First checks the asset folder (one line and 1 when it is missing or
// unreadable: AssetStore::checkRoot). Then starts the game made by `makeApp`
// on the SDL window, or headless when there is no display (or
// options.headless). Without a script the window is sized from the display.
// With a script: plays it (live on the window, on virtual time headless),
// writes the screenshots and the sound track, and returns 0 when all went
// well. Without a script: plays until the game ends; headless it plays the
// fallback script, and without one there is nothing to play on, so it says
// why and returns 2. With MELKEY_EXIT_AFTER_FIRST_FRAME set (not empty) and
// no script, the process exits as soon as the window shows its first frame
// (start-up measurements, BENCHMARKS.md). A scripted or headless run stopped
// by SIGINT, SIGTERM or SIGHUP ends at its next frame, keeps what it made and
// returns 128 + the signal's number (130, 143, 129).
int runDesktop(const DesktopOptions& options, const std::function<std::unique_ptr<Application>()>& makeApp);

}  // namespace engine
