/*
 * Sets up full-screen nodes whose lower left corner sits at their position, and passes a layer's
 * input callbacks to the director's event dispatcher.
 */
#include "engine/scene/Scene.h"

#include "engine/runtime/Director.h"

namespace engine {

Scene* Scene::create() { return makeRef<Scene>(); }

bool Scene::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0, 0});
    // Read once here; the node does not follow a later change of the visible size by itself.
    setContentSize(Director::instance().getVisibleSize());
    return true;
}

Layer* Layer::create() { return makeRef<Layer>(); }

bool Layer::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0, 0});
    setContentSize(Director::instance().getVisibleSize());
    return true;
}

void Layer::addKeyboardListener(std::function<void(int)> onPressed, std::function<void(int)> onReleased) {
    // Registered under this node, the same key that cleanup passes to removeListenersFor.
    Director::instance().eventDispatcher().addKeyboardListener(this, std::move(onPressed), std::move(onReleased));
}

void Layer::addNoteListener(std::function<void(int, float)> onDown, std::function<void(int, float)> onUp) {
    Director::instance().eventDispatcher().addNoteListener(this, std::move(onDown), std::move(onUp));
}

}  // namespace engine
