// The desktop game: a window with sound when there is a display; without
// one, a short scripted tour played headless.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/AssetStore.h"
#include "engine/runtime/Director.h"
#include "engine/script/DesktopRun.h"
#include "game/app/AppLifecycle.h"
#include "game/app/TourScript.h"
#include "game/host/DesktopHost.h"
#include "game/keyboard/PlayingKeysHelp.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: melkey [--fullscreen] [--headless] [--script FILE] [--out DIR] [--assets DIR] [--no-host] [--listen] "
    "[--listen-device NAME] [--help] [--version]\n";

constexpr char kHelp[] =
    "Melkey, a children's piano game.\n"
    "\n"
    "  --fullscreen    start filling the screen (F11 switches at any time)\n"
    "  --headless      no window or sound card: virtual time, for scripted runs\n"
    "  --script FILE   play a script (docs/script-format.md)\n"
    "  --out DIR       where a script's screenshots (*.png) and sound.wav go (default: script-out)\n"
    "  --assets DIR    the game's files (default: assets/ beside the program in a build folder,\n"
    "                  ../share/melkey/ beside it when installed)\n"
    "  --no-host       start with the host switched off (the e-mail and store buttons log their failure)\n"
    "  --listen        listen to a real piano or keyboard through the microphone (L switches it on and off)\n"
    "  --listen-device NAME  the capture device to listen to (default: the system's default one)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "Playing: click or touch the piano's keys on the screen: eight white keys, do re mi fa sol la si do,\n"
    "and five black keys. On the computer's keyboard A S D F G H J K are the white keys and\n"
    "W E T Y U the black ones. Escape (or the keyboard's Back key) goes back; on the main menu it\n"
    "ends the game. F11 fills the screen, and F11 again gives the window back.\n";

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

}  // namespace

int main(int argc, char** argv) {
    bool host = true;
    bool fullscreen = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-host") == 0) {
            host = false;
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            fullscreen = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("%s\n%s\n%s%s", kUsage, kHelp, game::playingKeysHelp().c_str(), kHelpEnd);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("melkey %s\n", MELKEY_VERSION);
            return 0;
        } else {
            args.push_back(argv[i]);
        }
    }
    engine::DesktopOptions options;
    options.assetRoot = engine::assetRootBesideExecutable("melkey");
    options.outDir.clear();  // left empty when --out is not given
    options.fullscreen = fullscreen;
    std::string error;
    if (!engine::parseDesktopArguments(static_cast<int>(args.size()), args.data(), options, &error)) {
        return usageError(error);
    }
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
