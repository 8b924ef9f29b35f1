#include "engine/start/DesktopRun.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/audio/MasterVolume.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/base/Log.h"
#include "engine/base/Settings.h"
#include "engine/base/StopRequest.h"
#include "engine/base/System.h"
#if MELKEY_WITH_MIDI
#include "engine/backend/midi/MidiInput.h"
#endif
#include "engine/io/AssetStore.h"
#include "engine/run/HeadlessRunner.h"
#include "engine/runtime/Director.h"
#include "engine/script/ScriptRunner.h"
#ifdef MELKEY_LISTEN
#include "engine/start/Listening.h"
#endif

namespace engine {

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

const std::vector<SettingRule>& desktopSettingRules() {
    using Kind = SettingRule::Kind;
    // Far beyond any desktop, yet no sum of them overflows.
    constexpr long kFar = 100000;
    static const std::vector<SettingRule> rules = {
        {"volume", Kind::Number, 0, MasterVolume::kLevels},
        {"mute", Kind::Flag},
        {"fullscreen", Kind::Flag},
        {"window_x", Kind::Number, -kFar, kFar},
        {"window_y", Kind::Number, -kFar, kFar},
        {"window_width", Kind::Number, 1, kFar},
        {"window_height", Kind::Number, 1, kFar},
        {"listen", Kind::Flag},
    };
    return rules;
}

namespace {

// The settings file of a window's run: read at the start, written when a
// choice changes and when the game ends.
class SettingsFile {
public:
    explicit SettingsFile(const std::string& name) : settings_(desktopSettingRules()) {
        if (name.empty()) return;
        path_ = SdlBackend::preferencesFolder(name);
        if (path_.empty()) return;
        path_ += "settings.txt";
        if (std::string line = settings_.load(path_); !line.empty()) logWarn("settings", line);
    }
    Settings& values() { return settings_; }
    void save() {
        std::string why;
        if (path_.empty() || settings_.save(path_, why)) return;
        // Once: a parent pressing + ten times needs no ten lines.
        if (!saveFailed_) logWarn("settings", why + "; choices are not remembered");
        saveFailed_ = true;
    }
    void rememberVolume(const MasterVolume& volume) {
        settings_.setNumber("volume", volume.level());
        settings_.setFlag("mute", volume.muted());
        save();
    }

private:
    Settings settings_;
    std::string path_;
    bool saveFailed_ = false;
};

// The command line's volume, else the file's (when there is one), else full.
void applyVolume(const DesktopOptions& options, SettingsFile* file) {
    const Settings* saved = file ? &file->values() : nullptr;
    const long level = options.volume ? *options.volume
                       : saved        ? saved->number("volume").value_or(MasterVolume::kLevels)
                                      : MasterVolume::kLevels;
    const bool muted = options.muted ? *options.muted : saved ? saved->flag("mute").value_or(false) : false;
    MasterVolume& volume = Director::instance().audio().masterVolume();
    volume.set(static_cast<int>(level), muted);
    // A quiet or silent start says why, for whoever wonders where the sound went.
    if (volume.muted() || volume.level() < MasterVolume::kLevels) {
        logInfo("audio", "volume " + std::to_string(volume.level()) + (volume.muted() ? ", muted" : "") +
                             (options.volume || options.muted ? " (the command line)" : " (the settings file)"));
    }
    if (!file) return;
    // The command line's choice is the one remembered.
    if (options.volume || options.muted) file->rememberVolume(volume);
    volume.setOnChange([file, &volume] { file->rememberVolume(volume); });
}

// The window's place from the file, when all of it is there.
std::optional<PixelRect> savedWindow(const Settings& settings) {
    const auto x = settings.number("window_x"), y = settings.number("window_y");
    const auto w = settings.number("window_width"), h = settings.number("window_height");
    if (!x || !y || !w || !h) return std::nullopt;
    return PixelRect{static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*w), static_cast<int>(*h)};
}

void rememberWindow(SettingsFile& file, const SdlBackend& sdl) {
    const PixelRect place = sdl.windowedPlace();
    Settings& settings = file.values();
    if (place.width > 0 && place.height > 0) {
        settings.setNumber("window_x", place.x);
        settings.setNumber("window_y", place.y);
        settings.setNumber("window_width", place.width);
        settings.setNumber("window_height", place.height);
    }
    settings.setFlag("fullscreen", sdl.fullscreen());
    file.save();
}

// A damaged icon leaves SDL's own, with one line; a missing one (another
// asset folder, given with --assets) is no fault.
void setIcon(SdlBackend& sdl, const std::string& path) {
    // An icon is a few kilobytes; a bigger file is not one.
    constexpr std::uintmax_t kLargestIcon = 1 << 20;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error == std::errc::no_such_file_or_directory) {
        logDebug("desktop", "no window icon at \"" + escapeForLog(path) + "\"");
        return;
    }
    std::string why = error ? error.message() : size > kLargestIcon ? "larger than an icon" : "";
    std::vector<std::uint8_t> bytes;
    if (why.empty()) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) why = "cannot be read";
    }
    if (why.empty() && sdl.setWindowIcon(bytes, &why)) return;
    logWarn("desktop", "window icon \"" + escapeForLog(path) + "\" not used: " + why);
}

}  // namespace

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
            // A file that could not be read is one line that names it.
            const bool unread = parse.errors.size() == 1 && parse.errors[0].line == 0;
            logError("script", unread ? parse.errors[0].text() : options.scriptPath + ":\n" + parse.errorText());
            return 1;
        }
        script = std::move(parse.script);
    }
    // Before SDL starts, which takes SIGINT and SIGTERM only when no one else
    // has: a scripted run ends at its next frame, with what it made so far
    // (SIGHUP too: the terminal it was started from closed).
    struct StopSignals {
        explicit StopSignals(bool wanted) : installed(wanted) {
            if (installed) installStopSignals();
        }
        ~StopSignals() {
            if (installed) removeStopSignals();
        }
        bool installed;
    } stopSignals(!options.scriptPath.empty() || options.headless);
    if (!scripted && !options.headless) hangUpEndsAsTerminate();
    std::string whyNot = "asked for headless";
    if (!options.windowClass.empty()) SdlBackend::setWindowClass(options.windowClass);
    // The plain launch opens its sound stream and MIDI after its first frame.
    std::unique_ptr<SdlBackend> sdl = options.headless ? nullptr
                                      : scripted       ? SdlBackend::create(&whyNot)
                                                       : SdlBackend::createSoundAfterFirstFrame(&whyNot);
    if (sdl) {
        // A script plays the same whatever a player chose before.
        std::optional<SettingsFile> settings;
        if (!scripted) settings.emplace(options.settingsName);
        // Scripts keep the design size, so their screenshots are the same everywhere.
        sdl->setWindowSizeFromDisplay(!scripted);
        bool fullscreen = options.fullscreen;
        if (settings) {
            sdl->setSavedWindow(savedWindow(settings->values()));
            fullscreen = fullscreen || settings->values().flag("fullscreen").value_or(false);
        }
        sdl->setFullscreen(fullscreen);
        if (!options.iconPath.empty()) setIcon(*sdl, options.iconPath);
        Director::create(*sdl, options.assetRoot);
        applyVolume(options, settings ? &*settings : nullptr);
        std::unique_ptr<Application> app = makeApp();
        // MIDI keyboards play the game, not a script; they are looked for
        // once the first frame is on the screen.
        NoteQueue notes;
#if MELKEY_WITH_MIDI
        std::unique_ptr<MidiInput> midi;
#else
        logInfo("midi", "built without MIDI keyboards (MELKEY_MIDI=OFF)");
#endif
        if (!scripted) sdl->attachNotes(&notes);
        if (const char* exitAfter = std::getenv("MELKEY_EXIT_AFTER_FIRST_FRAME"); exitAfter && *exitAfter) {
            // Start-up measurements end the process the moment the first frame
            // is on the screen, before any teardown.
            sdl->setFirstFrameShown([] {
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
#ifdef MELKEY_LISTEN
        // The microphone only when asked for, now or last time.
        std::unique_ptr<Listening> listening;
        bool listenAfterFirstFrame = false;
        if (!scripted) {
            SettingsFile* file = settings ? &*settings : nullptr;
            listening = std::make_unique<Listening>(*sdl, notes, options.listenDevice, [file](bool on) {
                if (!file) return;
                file->values().setFlag("listen", on);
                file->save();
            });
            const bool remembered = file && file->values().flag("listen").value_or(false);
            listenAfterFirstFrame = options.listen || remembered;
        }
#else
        if (options.listen) logWarn("listen", "this build cannot listen (built without aubio)");
#endif
        RunLoopHooks hooks;
        hooks.afterFrame = [&] {
#if MELKEY_WITH_MIDI
            if (!scripted && !midi) midi = std::make_unique<MidiInput>(notes, MidiInput::systemFromEnvironment());
#endif
#ifdef MELKEY_LISTEN
            // Opening the microphone and its detector (aubio, opened then)
            // takes tens of milliseconds: after the first frame, as MIDI.
            if (listenAfterFirstFrame) {
                listenAfterFirstFrame = false;
                listening->set(true, false);
            }
#endif
        };
        int result =
            scripted ? runScriptLive(script, *sdl, options.outDir) : runApplication(sdl->refreshInterval(), hooks);
#ifdef MELKEY_LISTEN
        listening.reset();
#endif
#if MELKEY_WITH_MIDI
        midi.reset();
#endif
        sdl->attachNotes(nullptr);
        if (settings) rememberWindow(*settings, *sdl);
        Director::instance().audio().masterVolume().setOnChange(nullptr);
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
    applyVolume(options, nullptr);
    if (!runner.launch(makeApp())) return 1;
    return runScriptHeadless(script, runner, outDir);
}

}  // namespace engine
