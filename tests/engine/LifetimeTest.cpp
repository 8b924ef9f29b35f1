// Code that runs from a menu callback, a timer or the end of a fade may
// replace the scene, disable its menu or stop its own timer; whatever it
// does, nothing may be used after it is released (the sanitizer build runs
// these same cases).
#include <gtest/gtest.h>

#include "engine/runtime/Transition.h"
#include "engine/scene/Menu.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

enum class Place { MenuCallback, RepeatingTimer, OneShotTimer, TransitionEnd };
enum class Action { ReplaceScene, DisableMenu, UnscheduleSelf };

const char* name(Place p) {
    switch (p) {
        case Place::MenuCallback: return "menu callback";
        case Place::RepeatingTimer: return "repeating timer";
        case Place::OneShotTimer: return "one-shot timer";
        case Place::TransitionEnd: return "end of a transition";
    }
    return "?";
}
const char* name(Action a) {
    switch (a) {
        case Action::ReplaceScene: return "replace the scene";
        case Action::DisableMenu: return "disable the menu";
        case Action::UnscheduleSelf: return "unschedule itself";
    }
    return "?";
}

// A scene that runs a hook when it stops running (the fade that leaves it
// has ended).
struct Leaving : engine::Scene {
    std::function<void()> onLeave;
    static Leaving* create() { return engine::makeRef<Leaving>(); }
    void onExit() override {
        engine::Scene::onExit();
        if (onLeave) onLeave();
    }
};

class LifetimeTest : public enginetest::EngineTest {};

TEST_F(LifetimeTest, NothingIsUsedAfterItIsReleased) {
    const Place places[] = {Place::MenuCallback, Place::RepeatingTimer, Place::OneShotTimer, Place::TransitionEnd};
    const Action actions[] = {Action::ReplaceScene, Action::DisableMenu, Action::UnscheduleSelf};
    for (Place place : places) {
        for (Action action : actions) {
            SCOPED_TRACE(std::string(name(place)) + " / " + name(action));
            engine::AutoreleasePool::current().drain();
            std::size_t baseline = engine::Ref::liveCount();
            int runs = 0;
            Leaving* scene = Leaving::create();
            engine::Menu* menu = nullptr;
            engine::Node* owner = engine::Node::create();
            scene->addChild(owner);
            auto act = [&, scene, owner] {
                ++runs;
                switch (action) {
                    case Action::ReplaceScene: director().replaceScene(engine::Scene::create()); break;
                    case Action::DisableMenu: menu->setEnabled(false); break;
                    case Action::UnscheduleSelf: owner->unschedule("t"); break;
                }
                // Touch what the code belongs to after acting: it must still be alive.
                owner->setVisible(true);
                scene->setVisible(true);
            };
            engine::MenuItem* item = engine::MenuItem::create("pictures/red_40x30.png", "pictures/red_40x30.png",
                                                              [&](engine::Ref*) { act(); });
            item->setPosition(100, 100);
            menu = engine::Menu::createWithItems({item});
            scene->addChild(menu);
            director().runWithScene(scene);
            runner().frame();
            switch (place) {
                case Place::MenuCallback: runner().tap({100, 100}); break;
                case Place::RepeatingTimer:
                    owner->schedule(
                        "t", [&](float) { act(); }, 0.1f);
                    break;
                case Place::OneShotTimer:
                    owner->scheduleOnce(
                        "t", [&](float) { act(); }, 0.1f);
                    break;
                case Place::TransitionEnd:
                    scene->onLeave = act;
                    director().replaceScene(engine::TransitionCrossFade::create(0.2f, engine::Scene::create()));
                    break;
            }
            runner().advance(0.5);
            EXPECT_GE(runs, 1);
            // Leave the scene and let the pool go: everything made here dies.
            director().replaceScene(engine::Scene::create());
            runner().frame();
            runner().frame();
            EXPECT_LE(engine::Ref::liveCount(), baseline + 2) << "only the running empty scene may remain";
        }
    }
}

}  // namespace
