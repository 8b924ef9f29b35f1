#include "engine/start/DeviceRun.h"

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/runtime/Director.h"

namespace engine {

int runOnDevice(const std::string& assetRoot, const std::function<std::unique_ptr<Application>()>& makeApp) {
    std::string whyNot;
    std::unique_ptr<SdlBackend> sdl = SdlBackend::create(&whyNot);
    if (!sdl) {
        logError("device", whyNot + ": the game cannot start");
        return 1;
    }
    Director::create(*sdl, assetRoot);
    std::unique_ptr<Application> app = makeApp();
    int result = runApplication(sdl->refreshInterval());
    // The director goes before the backend it draws on, the application
    // after the scenes that may still call it.
    Director::destroy();
    app.reset();
    AutoreleasePool::current().drain();
    return result;
}

}  // namespace engine
