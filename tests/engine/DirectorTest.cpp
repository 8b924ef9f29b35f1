/*
 * Runs the director on a headless engine and checks how scenes start, replace each other, fade,
 * receive input and end. A test builds scenes, hands one to the director, then steps frames or
 * advances time through the runner, since queued changes take effect only as the loop moves on.
 * Results are read back from the director, from the backend's record of what was drawn, or from
 * the count of live scenes. That count is static and outlives a test, so the tests that read it
 * set it to zero first.
 */
#include <gtest/gtest.h>

#include "engine/runtime/Transition.h"
#include "engine/scene/Menu.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using engine::Director;
using engine::Scene;

// A scene with one button whose handler the test chooses, and a counter of
// live scenes to see when one is released.
struct Counted : Scene {
    static int alive;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    static Counted* create() { return engine::makeRef<Counted>(); }
};
int Counted::alive = 0;

class DirectorTest : public enginetest::EngineTest {
protected:
    // Builds a scene whose button sits at (100, 100), the point the tests tap. The wrapper drops
    // the sender argument, so a test passes a plain callback; it is copied into the button, but
    // whatever it captures by reference must outlive the scene.
    Counted* sceneWithButton(std::function<void()> onPress) {
        Counted* scene = Counted::create();
        engine::MenuItem* item = engine::MenuItem::create("pictures/red_40x30.png", "pictures/red_40x30.png",
                                                          [onPress](engine::Ref*) { onPress(); });
        item->setPosition(100, 100);
        scene->addChild(engine::Menu::createWithItems({item}), 1);
        return scene;
    }
};

TEST_F(DirectorTest, FirstSceneRunsAtOnce) {
    Counted* first = Counted::create();
    director().runWithScene(first);
    EXPECT_EQ(director().getRunningScene(), first);
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(director().getVisibleSize(), (engine::Size{960, 640}));
    EXPECT_EQ(director().getVisibleOrigin(), (engine::Vec2{0, 0}));
}

TEST_F(DirectorTest, SceneReplacedFromItsOwnMenuHandlerDiesAfterTheHandler) {
    Counted::alive = 0;
    // Null until the tap runs the handler, which is why the handler captures it by reference.
    Counted* second = nullptr;
    Counted* first = sceneWithButton([&] {
        second = Counted::create();
        director().replaceScene(second);
        // The replacement waits until this handler has returned.
        EXPECT_NE(director().getRunningScene(), second);
    });
    director().runWithScene(first);
    runner().frame();
    runner().tap({100, 100});
    EXPECT_EQ(director().getRunningScene(), second);
    // The tap has already made the second scene the running one; after one more frame the count
    // must be 1, which shows that the first scene has been released.
    runner().frame();
    EXPECT_EQ(Counted::alive, 1);
}

TEST_F(DirectorTest, SceneReplacedFromItsOwnTimerDiesAfterTheTimer) {
    Counted::alive = 0;
    Counted* first = Counted::create();
    Counted* second = nullptr;
    first->schedule(
        "tick",
        [&](float) {
            second = Counted::create();
            director().replaceScene(second);
            first->setVisible(true);  // still alive here
        },
        0.1f);
    director().runWithScene(first);
    // Five timer intervals, ample time for the first tick to fire and its replacement to go
    // through.
    runner().advance(0.5);
    EXPECT_EQ(director().getRunningScene(), second);
    EXPECT_EQ(Counted::alive, 1);
}

TEST_F(DirectorTest, CrossFadeBlocksInputAndTakesItsDuration) {
    int presses = 0;
    Counted* first = sceneWithButton([&] { ++presses; });
    director().runWithScene(first);
    runner().frame();
    // Adds 100 where the first button adds 1, so the total tells which button was pressed: 100 at
    // the end means one press of the new one and none of the old.
    Counted* second = sceneWithButton([&] { presses += 100; });
    director().replaceScene(engine::TransitionCrossFade::create(1.5f, second));
    runner().frame();
    ASSERT_TRUE(director().isTransitionRunning());
    int keys = 0;
    first->addChild(engine::Layer::create());
    auto* layer = engine::Layer::create();
    second->addChild(layer);
    // Only the release handler is set, so one full key press counts once.
    layer->addKeyboardListener(nullptr, [&](int) { ++keys; });
    // 1.4 s stops short of the 1.5 s fade, and the further 0.2 s below carries it past the end.
    // The same tap and key are sent on both sides of that point.
    runner().advance(1.4);
    runner().tap({100, 100});
    runner().pressKey(engine::kBackKey);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(keys, 0);
    EXPECT_TRUE(director().isTransitionRunning());
    runner().advance(0.2);
    EXPECT_FALSE(director().isTransitionRunning());
    EXPECT_EQ(director().getRunningScene(), second);
    runner().tap({100, 100});
    runner().pressKey(engine::kBackKey);
    EXPECT_EQ(presses, 100);
    EXPECT_EQ(keys, 1);
}

TEST_F(DirectorTest, CrossFadeBlendsTheOldSceneIntoTheNew) {
    Counted* first = Counted::create();
    first->addChild(engine::Sprite::create("pictures/red_40x30.png"));
    director().runWithScene(first);
    Counted* second = Counted::create();
    second->addChild(engine::Sprite::create("pictures/blue_12x50.png"));
    director().replaceScene(engine::TransitionCrossFade::create(1.0f, second));
    // Half of the 1 s fade, so the new scene should be at about 0.5 opacity; the tolerance allows
    // for time moving in whole frames. The old picture comes first in the list and the new one
    // second.
    runner().advance(0.5);
    const auto& items = backend().lastFrame();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].picture, "pictures/red_40x30.png");
    EXPECT_EQ(items[1].picture, "pictures/blue_12x50.png");
    EXPECT_NEAR(items[1].opacity, 0.5, 0.02);
}

TEST_F(DirectorTest, OldSceneTimersRunDuringTheFadeButCannotNavigate) {
    Counted* first = Counted::create();
    int ticks = 0;
    // Each tick asks for yet another scene. With a 0.5 s period inside a 1.5 s fade, ticks fall at
    // about 0.5 and 1.0 s, and a third is due close to the end, hence at least two.
    first->schedule(
        "tick",
        [&](float) {
            ++ticks;
            director().replaceScene(Counted::create());
        },
        0.5f);
    director().runWithScene(first);
    Counted* second = Counted::create();
    director().replaceScene(engine::TransitionCrossFade::create(1.5f, second));
    runner().advance(1.6);
    EXPECT_GE(ticks, 2);
    // Had a tick's request been honoured, one of its scenes would be running instead.
    EXPECT_EQ(director().getRunningScene(), second);
}

TEST_F(DirectorTest, KeyListenerHearsReleasesAndGoesWithItsNode) {
    Counted* scene = Counted::create();
    auto* layer = engine::Layer::create();
    scene->addChild(layer);
    // Each entry pairs 'p' for a press or 'r' for a release with the key code.
    std::vector<std::pair<char, int>> heard;
    layer->addKeyboardListener([&](int k) { heard.push_back({'p', k}); }, [&](int k) { heard.push_back({'r', k}); });
    director().runWithScene(scene);
    runner().keyDown(engine::kBackKey);
    runner().keyUp(engine::kBackKey);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], (std::pair<char, int>{'r', engine::kBackKey}));
    layer->removeFromParent();
    runner().frame();
    EXPECT_EQ(director().eventDispatcher().keyboardListenerCount(), 0u);
    runner().pressKey(engine::kBackKey);
    // Still the two entries from before the layer was removed.
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(DirectorTest, EndDiscardsTheSceneAtTheNextFrame) {
    Counted::alive = 0;
    director().runWithScene(Counted::create());
    runner().frame();
    director().end();
    // The request alone ends nothing; the next frame does, and releases the scene.
    EXPECT_FALSE(director().hasEnded());
    runner().frame();
    EXPECT_TRUE(director().hasEnded());
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(DirectorTest, StoppedLoopDrawsNoFrames) {
    director().runWithScene(Counted::create());
    runner().frame();
    // Frames were presented before the stop, so the checks compare against this count instead of
    // zero.
    auto frames = backend().framesPresented();
    director().stopAnimation();
    runner().advance(1.0);
    EXPECT_EQ(backend().framesPresented(), frames);
    director().startAnimation();
    runner().frame();
    EXPECT_EQ(backend().framesPresented(), frames + 1);
}

TEST_F(DirectorTest, ViewSetsTheDesignResolution) {
    EXPECT_EQ(director().getOpenGLView(), nullptr);
    engine::GLView* view = engine::GLView::createWithName("My Game");
    director().setOpenGLView(view);
    view->setDesignResolutionSize(960, 640, engine::ResolutionPolicy::ExactFit);
    // Title and size were given to the view alone, so finding them in the backend and the director
    // shows that the view passes them on.
    EXPECT_EQ(backend().windowTitle(), "My Game");
    EXPECT_EQ(director().getVisibleSize(), (engine::Size{960, 640}));
    EXPECT_EQ(backend().designResolution(), (engine::Size{960, 640}));
}

}  // namespace
