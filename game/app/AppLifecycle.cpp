#include "game/app/AppLifecycle.h"

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "game/screens/CMenuLayer.h"

namespace game {

bool AppLifecycle::applicationDidFinishLaunching() {
    engine::Director& director = engine::Director::instance();
    engine::GLView* view = director.getOpenGLView();
    if (!view) {
        view = engine::GLView::createWithName("My Game");
        director.setOpenGLView(view);
    }
    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, engine::ResolutionPolicy::ExactFit);
    director.runWithScene(CMenuLayer::createScene());
    return true;
}

void AppLifecycle::applicationDidEnterBackground() { engine::Director::instance().stopAnimation(); }

void AppLifecycle::applicationWillEnterForeground() { engine::Director::instance().startAnimation(); }

}  // namespace game

engine::Application* melkey_app_init(void*, void*) {
    engine::logDebug("main", "melkey_app_init");
    return new game::AppLifecycle();
}
