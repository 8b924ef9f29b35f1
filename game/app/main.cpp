// The desktop game: a window with sound when there is a display; without
// one, a short scripted tour played headless.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/runtime/Director.h"
#include "engine/script/DesktopRun.h"
#include "game/app/AppLifecycle.h"
#include "game/host/DesktopHost.h"

namespace {

bool hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
    bool host = true;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-host") == 0) {
            host = false;
        } else {
            args.push_back(argv[i]);
        }
    }
    engine::DesktopOptions options;
    options.assetRoot = MELKEY_ASSET_ROOT;
    std::string error;
    if (!engine::parseDesktopArguments(static_cast<int>(args.size()), args.data(), options, &error)) {
        std::fprintf(stderr, "%s\nusage: melkey [--headless] [--script FILE] [--out DIR] [--assets DIR] [--no-host]\n",
                     error.c_str());
        return 2;
    }
    if (host) installDesktopHost();

    const bool tour = options.scriptPath.empty() && (options.headless || !hasDisplay());
    if (tour) {
        std::printf("No display found: playing a short scripted tour headless instead.\n");
        std::fflush(stdout);
        options.scriptPath = MELKEY_TOUR_SCRIPT;
        options.headless = true;
        if (options.outDir == engine::DesktopOptions{}.outDir) options.outDir = "melkey-tour";
    }
    int result = engine::runDesktop(options, [] {
        // On the desktop the window carries the game's name; the start-up
        // hook keeps a view it finds.
        engine::Director& director = engine::Director::instance();
        if (!director.getOpenGLView()) director.setOpenGLView(engine::GLView::createWithName("Melkey"));
        return std::unique_ptr<engine::Application>(melkey_app_init(nullptr, nullptr));
    });
    // After a failed run (a write that failed among them) nothing claims the files are there.
    if (!options.scriptPath.empty() && result == 0) {
        std::string where = std::filesystem::absolute(options.outDir).string();
        std::printf("Screenshots (*.png) and the sound of the run (sound.wav) are in %s\n", where.c_str());
    }
    return result;
}
