// The game as a web page loads it: the assets are preloaded into the
// program's own file system under /assets, the host opens links in the
// browser, and the browser drives the loop (engine/start/WebRun.h).
#include <memory>

#include "engine/start/WebRun.h"
#include "game/app/AppLifecycle.h"
#include "game/host/WebHost.h"

int main() {
    installWebHost();
    return engine::runInBrowser("/assets",
                                [] { return std::unique_ptr<engine::Application>(melkey_app_init(nullptr, nullptr)); });
}
