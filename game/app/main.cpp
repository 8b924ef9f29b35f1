// The desktop game: a window with sound when there is a display; without
// one, a short scripted tour played headless.
#include <getopt.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/StopRequest.h"
#include "engine/io/AssetStore.h"
#include "engine/runtime/Director.h"
#include "engine/start/DesktopRun.h"
#include "game/app/AppLifecycle.h"
#include "game/app/TourScript.h"
#include "game/host/DesktopHost.h"
#include "game/keyboard/PlayingKeysHelp.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: melkey [--fullscreen] [--volume N] [--mute] [--headless] [--script FILE] [--out DIR] [--assets DIR] "
    "[--no-host] [--listen] [--listen-device NAME] [--verbose] [-h|--help] [-v|--version]\n";

constexpr char kHelp[] =
    "Melkey, a children's piano game.\n"
    "\n"
    "  --fullscreen    start filling the screen (F11 switches at any time)\n"
    "  --volume N      the volume, 0 (silent) to 100 (full, the default); remembered\n"
    "  --mute          start with the sound off (M switches it on again); remembered\n"
    "  --headless      no window or sound card: virtual time, for scripted runs\n"
    "  --script FILE   play a script (its format: share/doc/melkey/script-format.md where the game is\n"
    "                  installed, /usr/share/doc/melkey/ from the package; docs/ in the source)\n"
    "  --out DIR       where a script's screenshots (*.png) and sound.wav go (default: script-out)\n"
    "  --assets DIR    the game's files (default: assets/ beside the program in a build folder,\n"
    "                  ../share/melkey/ beside it when installed)\n"
    "  --no-host       start with the host switched off (the e-mail and store buttons log their failure)\n"
    "  --listen        listen to a real piano or keyboard through the microphone (L switches it on and off)\n"
    "  --listen-device NAME  the capture device to listen to (default: the system's default one)\n"
    "  --verbose       log the debugging lines too (also MELKEY_VERBOSE=1)\n"
    "  -h, --help      this text\n"
    "  -v, --version   the version\n"
    "  A value may follow its flag as the next word or after \"=\" (--out=DIR); \"--\" ends the flags.\n"
    "\n"
    "Playing: click or touch the piano's keys on the screen: eight white keys, do re mi fa sol la si do,\n"
    "and five black keys. On the computer's keyboard A S D F G H J K are the white keys and\n"
    "W E T Y U the black ones. Escape (or the keyboard's Back key) goes back; on the main menu it\n"
    "ends the game. F11 fills the screen, and F11 again gives the window back.\n"
    "\n"
    "For parents: + and - (also on the number pad) turn the volume up and down by 10, M mutes and\n"
    "unmutes. The volume, the mute, the window's size and place and whether it fills the screen are\n"
    "remembered in $XDG_DATA_HOME/melkey/settings.txt (else ~/.local/share/melkey/settings.txt);\n"
    "--volume and --mute win over it for the run, and are remembered. Scripts neither read nor\n"
    "write it.\n";

// After the keys' own help (game/keyboard/PlayingKeysHelp.h).
constexpr char kHelpEnd[] =
    "\n"
    "Without a display melkey plays a short scripted tour headless; its screenshots and sound go to\n"
    "$XDG_CACHE_HOME/melkey/tour (else ~/.cache/melkey/tour), or to a new temporary folder when that\n"
    "cannot be written; the line it prints names the folder.\n"
    "\n"
    "Logs go to the standard error, one line each (\"W/host: ...\").\n";

// The first file the game shows: without it the asset folder is not the game's.
constexpr char kFirstPicture[] = "note/menu_bg.png";

bool hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// The user's cache folder, or a fresh temporary one where that cannot be
// written; empty when neither can be made.
std::string tourFolder() {
    std::error_code error;
    fs::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        cache = fs::path(home) / ".cache";
    }
    if (!cache.empty()) {
        const fs::path folder = cache / "melkey" / "tour";
        fs::create_directories(folder, error);
        if (!error && ::access(folder.c_str(), W_OK) == 0) return folder.string();
    }
    // mkdtemp: a name nobody else can have made beforehand.
    std::string pattern = (fs::temp_directory_path(error) / "melkey-tour-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

int usageError(const std::string& error) {
    std::fprintf(stderr, "melkey: %s\n%s", error.c_str(), kUsage);
    return 2;
}

// Reads the flags with getopt_long: short forms, "--flag=value" and "--".
// False, with the message, for an unknown flag, a missing or empty value, a
// value that is another flag, or a word that is not a flag. `exitNow` is set
// (and true returned) when --help or --version has been answered.
bool parseArguments(int argc, char** argv, engine::DesktopOptions& options, bool& host, bool& verbose, bool& exitNow,
                    std::string& error) {
    enum Flag {
        kFullscreen = 256,
        kHeadless,
        kScript,
        kOut,
        kAssets,
        kNoHost,
        kVerbose,
        kVolume,
        kMute,
        kListen,
        kListenDevice
    };
    static const option kFlags[] = {
        {"fullscreen", no_argument, nullptr, kFullscreen},
        {"headless", no_argument, nullptr, kHeadless},
        {"script", required_argument, nullptr, kScript},
        {"out", required_argument, nullptr, kOut},
        {"assets", required_argument, nullptr, kAssets},
        {"no-host", no_argument, nullptr, kNoHost},
        {"verbose", no_argument, nullptr, kVerbose},
        {"volume", required_argument, nullptr, kVolume},
        {"mute", no_argument, nullptr, kMute},
        {"listen", no_argument, nullptr, kListen},
        {"listen-device", required_argument, nullptr, kListenDevice},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };
    // Our own messages, one line each; "+": stop at the first word that is
    // not a flag rather than moving it to the end.
    opterr = 0;
    optind = 1;
    int flag = 0;
    while ((flag = getopt_long(argc, argv, "+:hv", kFlags, nullptr)) != -1) {
        const char* word = argv[optind - 1];
        // An empty value or the next flag is no value: `--out ''` would
        // otherwise write into the current folder, `--out --headless` into
        // a folder named "--headless".
        auto value = [&](std::string& out, const char* name) {
            if (!*optarg || std::strncmp(optarg, "--", 2) == 0) {
                error = std::string("--") + name + (*optarg ? " needs a value" : " needs a value that is not empty");
                return false;
            }
            out = optarg;
            return true;
        };
        switch (flag) {
            case kFullscreen: options.fullscreen = true; break;
            case kHeadless: options.headless = true; break;
            case kScript:
                if (!value(options.scriptPath, "script")) return false;
                break;
            case kOut:
                if (!value(options.outDir, "out")) return false;
                break;
            case kAssets:
                if (!value(options.assetRoot, "assets")) return false;
                break;
            case kNoHost: host = false; break;
            case kVolume: {
                // A whole number and nothing else: "50%" or "loud" is a mistake to say.
                int level = -1;
                const char* end = optarg + std::strlen(optarg);
                auto [at, failed] = std::from_chars(optarg, end, level);
                if (failed != std::errc() || at != end || *optarg == '\0' || level < 0 || level > 100) {
                    error = "--volume needs a whole number from 0 to 100, not \"" + engine::escapeForLog(optarg) + "\"";
                    return false;
                }
                options.volume = level;
                break;
            }
            case kMute: options.muted = true; break;
            case kListen: options.listen = true; break;
            case kListenDevice:
                if (!value(options.listenDevice, "listen-device")) return false;
                break;
            case kVerbose: verbose = true; break;
            case 'h':
                std::printf("%s\n%s\n%s%s", kUsage, kHelp, game::playingKeysHelp().c_str(), kHelpEnd);
                exitNow = true;
                return true;
            case 'v':
                std::printf("melkey %s\n", MELKEY_VERSION);
                exitNow = true;
                return true;
            case ':': error = std::string(word) + " needs a value"; return false;
            default:
                error = optopt ? std::string("unknown flag \"-") + static_cast<char>(optopt) + "\""
                               : std::string("unknown argument \"") + engine::escapeForLog(word) + "\"";
                return false;
        }
    }
    if (optind < argc) {
        error = std::string("unknown argument \"") + engine::escapeForLog(argv[optind]) + "\"";
        return false;
    }
    return true;
}

bool truthy(const char* value) { return value && *value && std::strcmp(value, "0") != 0; }

}  // namespace

int main(int argc, char** argv) {
    // A terminal closed under the game must not end it at its next log line.
    engine::ignoreBrokenPipes();
    bool host = true;
    bool verbose = truthy(std::getenv("MELKEY_VERBOSE"));
    bool exitNow = false;
    engine::DesktopOptions options;
    options.assetRoot = engine::assetRootBesideExecutable("melkey");
    options.outDir.clear();  // left empty when --out is not given
    std::string error;
    if (!parseArguments(argc, argv, options, host, verbose, exitNow, error)) return usageError(error);
    if (exitNow) return 0;
    // The desktop entry's StartupWMClass, and the icon it names, installed
    // beside the game's files (share/icons beside share/melkey; icons/
    // beside assets/ in a build folder).
    options.windowClass = "org.melkey.Melkey";
    options.settingsName = "melkey";
    // A player's launch logs what happened; the debugging lines on request.
    engine::setLogThreshold(verbose ? engine::LogPriority::Debug : engine::LogPriority::Info);
    std::error_code ignored;
    if (!options.scriptPath.empty() && !fs::is_regular_file(options.scriptPath, ignored)) {
        return usageError("--script \"" + options.scriptPath + "\" is not a file");
    }
    if (!options.outDir.empty() && fs::exists(options.outDir, ignored) && !fs::is_directory(options.outDir, ignored)) {
        return usageError("--out \"" + options.outDir + "\" is not a folder");
    }
    if (options.assetRoot.empty()) {
        std::fprintf(stderr,
                     "melkey: the game's files are not beside the program (assets/ or ../share/melkey/); "
                     "give their folder with --assets DIR\n");
        return 1;
    }
    // A folder that is not there or cannot be read is named as such.
    if (std::string why = engine::AssetStore::checkRoot(options.assetRoot); !why.empty()) {
        std::fprintf(stderr, "melkey: %s; give the game's folder with --assets DIR\n", why.c_str());
        return 1;
    }
    if (!fs::is_regular_file(fs::path(options.assetRoot) / kFirstPicture, ignored)) {
        std::fprintf(stderr,
                     "melkey: \"%s\" does not hold the game's files (no %s); give their folder with --assets DIR\n",
                     options.assetRoot.c_str(), kFirstPicture);
        return 1;
    }
    if (host) installDesktopHost();
    options.iconPath =
        (fs::path(options.assetRoot) / ".." / "icons/hicolor/128x128/apps/org.melkey.Melkey.png").string();

    // Without a display there is no need to ask SDL; a display that is named
    // but cannot be opened is found out by trying, and ends the same way.
    const bool askedHeadless = options.headless;
    if (options.scriptPath.empty() && !hasDisplay()) options.headless = true;
    const std::string outGiven = options.outDir;
    options.fallbackScript = kTourScript;
    options.beforeFallback = [&](const std::string& whyNoWindow) -> std::string {
        const std::string folder = outGiven.empty() ? tourFolder() : outGiven;
        if (folder.empty()) {
            std::fprintf(stderr, "melkey: no display found, and no folder to write a tour into\n");
            return {};
        }
        if (!askedHeadless && hasDisplay()) engine::logInfo("desktop", whyNoWindow);
        std::printf("%s: playing a short scripted tour headless instead; screenshots and sound go to %s\n",
                    askedHeadless ? "Asked for headless" : "No display found", fs::absolute(folder, ignored).c_str());
        std::fflush(stdout);
        return folder;
    };
    if (options.outDir.empty()) options.outDir = engine::DesktopOptions{}.outDir;
    int result = engine::runDesktop(options, [] {
        // On the desktop the window carries the game's name; the start-up
        // hook keeps a view it finds.
        engine::Director& director = engine::Director::instance();
        if (!director.getOpenGLView()) director.setOpenGLView(engine::GLView::createWithName("Melkey"));
        return std::unique_ptr<engine::Application>(melkey_app_init(nullptr, nullptr));
    });
    // A run that failed may have written nothing.
    if (!options.scriptPath.empty() && result == 0) {
        std::string where = fs::absolute(options.outDir, ignored).string();
        std::printf("Screenshots (*.png) and the sound of the run (sound.wav) are in %s\n", where.c_str());
    }
    return result;
}
