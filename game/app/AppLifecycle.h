// The application object: it starts the game at the design resolution and
// pauses it in the background.
#pragma once

#include "engine/runtime/Application.h"

namespace game {

class AppLifecycle : public engine::Application {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};

// The design area every position is computed in.
constexpr float kDesignWidth = 960;
constexpr float kDesignHeight = 640;

}  // namespace game

// The library's initialisation hook, called once by the platform before any
// scene exists. The JNI environment and the activity are not used. It creates
// the application object, which the platform owns from then on.
engine::Application* melkey_app_init(void* jniEnv, void* activity);
