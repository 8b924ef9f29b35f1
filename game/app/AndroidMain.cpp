// The game as SDL's Android port loads it (libmain.so): the VM handed over
// when the library is loaded reaches the host bridge, and SDL_main, which
// SDL's activity calls on its game thread, plays the game on the SDL window.
// Nothing here or below it exists only on the desktop.
#include <jni.h>

#include <memory>

#include "engine/host/JniStaticMethodService.h"
#include "engine/start/DeviceRun.h"
#include "game/app/AppLifecycle.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    engine::host::installJavaVm(vm);
    return JNI_VERSION_1_6;
}

// SDL's activity looks this name up in the library; SDL_main.h declares it
// the same way.
extern "C" [[gnu::visibility("default")]] int SDL_main(int, char*[]) {
    // Asset paths stay relative to the working folder; reading them out of
    // the Android package is still to be written (android/README.md).
    return engine::runOnDevice("",
                               [] { return std::unique_ptr<engine::Application>(melkey_app_init(nullptr, nullptr)); });
}
