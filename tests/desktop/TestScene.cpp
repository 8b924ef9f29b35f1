/*
 * Sets up the window and the one scene the desktop tests run, and keeps what input did to it. A
 * press of the button runs a callback that adds to the count, uncovers the mark and plays the
 * beep, while key codes are appended to two lists in the order heard. Those callbacks hold the
 * app's pointer, so the app has to outlive the scene: the tests destroy the Director first.
 */
#include "tests/desktop/TestScene.h"

#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace desktoptest {
namespace {

// A sprite stretched over a design rectangle.
engine::Sprite* block(const char* file, engine::Rect r) {
    engine::Sprite* s = engine::Sprite::create(file);
    // Each axis gets its own factor: a 12 x 50 picture on a 120 x 200 rectangle is scaled by 10
    // and 4. The position is the rectangle's centre, not its corner.
    engine::Size size = s->getContentSize();
    s->setScaleX(r.size.width / size.width);
    s->setScaleY(r.size.height / size.height);
    s->setPosition(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    return s;
}

}  // namespace

bool TestSceneApp::applicationDidFinishLaunching() {
    engine::Director& director = engine::Director::instance();
    engine::GLView* view = engine::GLView::createWithName("Melkey desktop test");
    director.setOpenGLView(view);
    view->setDesignResolutionSize(960, 640, engine::ResolutionPolicy::ExactFit);

    engine::Scene* scene = engine::Scene::create();
    scene->addChild(block("pictures/red_40x30.png", kRedBlock), 0);
    scene->addChild(block("pictures/blue_12x50.png", kBlueBlock), 0);

    engine::Sprite* mark = block("pictures/blue_12x50.png", kMark);
    // Half opacity over the black background turns full blue into 128, the value the window tests
    // look for.
    mark->setOpacity(128);
    mark->setVisible(false);
    scene->addChild(mark, 2);

    engine::MenuItem* button =
        engine::MenuItem::create("pictures/green_64x48.jpg", "pictures/green_64x48.jpg", [this, mark](engine::Ref*) {
            ++presses_;
            mark->setVisible(true);
            engine::Director::instance().audio().playEffect(kBeep);
        });
    button->setScale(kButton.size.width / 64.0f);
    button->setPosition(kButtonCentre);
    scene->addChild(engine::Menu::createWithItems({button}), 1);

    engine::Label* label = engine::Label::createWithSystemFont("Melkey", "arial", 48);
    label->setPosition(480, 120);
    scene->addChild(label, 3);

    engine::Layer* keys = engine::Layer::create();
    keys->addKeyboardListener([this](int code) { keysDown_.push_back(code); },
                              [this](int code) { keysUp_.push_back(code); });
    scene->addChild(keys, 4);

    director.runWithScene(scene);
    return true;
}

void TestSceneApp::applicationDidEnterBackground() {
    engine::Director::instance().stopAnimation();
    engine::Director::instance().audio().pauseAllEffects();
}

void TestSceneApp::applicationWillEnterForeground() { engine::Director::instance().startAnimation(); }

}  // namespace desktoptest
