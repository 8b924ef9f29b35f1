// The fourteen kinds of screen (ten of them lessons), and the base every
// screen layer shares.
#pragma once

#include <cstddef>
#include <string>

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"

namespace game {

enum class Screen {
    Menu,
    Select,
    FreePlay,
    Another,
    Lamb,
    Star,
    Sheep,
    Alphabet,
    Spider,
    You,
    Man,
    Bells,
    Down,
    Farm,
};
constexpr std::size_t kScreenCount = 14;

// A screen layer starts with what the platform's visible area was when it
// was built; every position is computed from visibleSize alone.
class ScreenLayer : public engine::Layer {
public:
    virtual Screen screen() const = 0;

    engine::Size visibleSize;
    engine::Vec2 visibleOrigin;

protected:
    // The first steps of every screen's initialiser.
    bool initScreen() {
        if (!engine::Layer::init()) return false;
        visibleSize = engine::Director::instance().getVisibleSize();
        visibleOrigin = engine::Director::instance().getVisibleOrigin();
        return true;
    }
};

// A new scene whose only child is a new layer of the screen (made without
// throwing; a failed initialiser destroys it). A screen that fails to build
// leaves an empty scene, logged, rather than no scene at all.
template <typename Layer>
engine::Scene* createSceneOf(const char* className) {
    engine::Scene* scene = engine::Scene::create();
    if (Layer* layer = engine::makeRef<Layer>()) {
        scene->addChild(layer);
    } else {
        engine::logError("app", std::string("could not build the screen ") + className);
    }
    return scene;
}

}  // namespace game
