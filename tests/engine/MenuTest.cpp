/*
 * Drives a menu of three buttons with simulated touches and checks which button acts. SetUp builds
 * the scene, runs it and steps one frame; the tests then send touches through the runner. A button
 * that acts appends its name to calls_, so one string shows which acted, how often and in what
 * order. Later tests also check which picture a button shows.
 */
#include <gtest/gtest.h>

#include "engine/scene/Menu.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using engine::Menu;
using engine::MenuItem;
using engine::Vec2;

// Three 40 x 30 buttons: A at (100,100), B overlapping A's right half at
// (120,100) and added later, C far away at (300,100).
class MenuTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        scene_ = engine::Scene::create();
        a_ = make("A", {100, 100});
        b_ = make("B", {120, 100});
        c_ = make("C", {300, 100});
        menu_ = Menu::createWithItems({a_, b_, c_});
        // With the menu at the origin, the buttons' positions are also the points the touches aim
        // at.
        menu_->setPosition(0, 0);
        scene_->addChild(menu_, 1);
        director().runWithScene(scene_);
        runner().frame();
    }
    MenuItem* make(const std::string& name, Vec2 at) {
        MenuItem* item = MenuItem::create("pictures/red_40x30.png", "pictures/blue_12x50.png",
                                          [this, name](engine::Ref*) { calls_ += name; });
        item->setPosition(at);
        return item;
    }

    engine::Scene* scene_ = nullptr;
    Menu* menu_ = nullptr;
    MenuItem *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
    std::string calls_;
};

TEST_F(MenuTest, TouchRules) {
    struct Step {
        char what;  // d = down, m = move, u = up
        Vec2 at;
        int finger;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* expected;
    };
    // A spans x 80 to 120, B 100 to 140 and C 280 to 320, so x = 85 touches A alone, 115 lies on
    // both A and B, and 300 is on C.
    const std::vector<Case> cases = {
        {"tap acts on release", {{'d', {85, 100}, 0}, {'u', {85, 100}, 0}}, "A"},
        {"last added item is tested first", {{'d', {115, 100}, 0}, {'u', {115, 100}, 0}}, "B"},
        {"slide to another item acts on that one",
         {{'d', {85, 100}, 0}, {'m', {300, 100}, 0}, {'u', {300, 100}, 0}},
         "C"},
        {"lifting outside every item does nothing",
         {{'d', {85, 100}, 0}, {'m', {500, 500}, 0}, {'u', {500, 500}, 0}},
         ""},
        {"down outside then slide on does nothing",
         {{'d', {500, 500}, 0}, {'m', {300, 100}, 0}, {'u', {300, 100}, 0}},
         ""},
        {"a second finger is ignored",
         {{'d', {85, 100}, 0}, {'d', {300, 100}, 1}, {'u', {300, 100}, 1}, {'u', {85, 100}, 0}},
         "A"},
        {"a press alone does nothing", {{'d', {300, 100}, 0}}, ""},
    };
    for (const Case& c : cases) {
        // The framework has already run SetUp once; running it again gives each case a new scene
        // and unpressed buttons. It leaves calls_ as it was, so that is cleared separately.
        SetUp();
        calls_.clear();
        for (const Step& s : c.steps) {
            if (s.what == 'd') runner().touchDown(s.at, s.finger);
            if (s.what == 'm') runner().touchMove(s.at, s.finger);
            if (s.what == 'u') runner().touchUp(s.at, s.finger);
        }
        EXPECT_EQ(calls_, c.expected) << c.name;
        // Lifts both fingers away from the buttons, since a case may end with one still down, as
        // the press alone does.
        runner().touchUp({999, 999}, 0);
        runner().touchUp({999, 999}, 1);
        runner().frame();
    }
}

// x = 115 is on both A and B, so a skipped B lets the tap through to A. C has nothing under it, so
// once it is disabled the tap does nothing and calls_ stays at AA.
TEST_F(MenuTest, HiddenAndDisabledItemsAreSkipped) {
    b_->setVisible(false);
    runner().tap({115, 100});
    EXPECT_EQ(calls_, "A");
    b_->setVisible(true);
    b_->setEnabled(false);
    runner().tap({115, 100});
    EXPECT_EQ(calls_, "AA");
    c_->setEnabled(false);
    runner().tap({300, 100});
    EXPECT_EQ(calls_, "AA");
}

TEST_F(MenuTest, HighlightFollowsTheFinger) {
    runner().touchDown({85, 100});
    EXPECT_TRUE(a_->isSelected());
    EXPECT_TRUE(a_->getSelectedImage()->isVisible());
    EXPECT_FALSE(a_->getNormalImage()->isVisible());
    runner().touchMove({300, 100});
    EXPECT_FALSE(a_->isSelected());
    EXPECT_TRUE(a_->getNormalImage()->isVisible());
    EXPECT_TRUE(c_->isSelected());
    runner().touchMove({500, 500});
    EXPECT_FALSE(c_->isSelected());
    runner().touchUp({500, 500});
    EXPECT_EQ(calls_, "");
}

TEST_F(MenuTest, DisabledItemShowsItsNormalPicture) {
    c_->setEnabled(false);
    runner().touchDown({300, 100});
    EXPECT_FALSE(c_->isSelected());
    EXPECT_TRUE(c_->getNormalImage()->isVisible());
    EXPECT_FALSE(c_->getSelectedImage()->isVisible());
}

TEST_F(MenuTest, NormalPictureCanBeReplaced) {
    a_->setNormalImage(engine::Sprite::create("pictures/green_64x48.jpg"));
    EXPECT_EQ(a_->getNormalImage()->getFile(), "pictures/green_64x48.jpg");
    EXPECT_EQ(a_->getContentSize(), (engine::Size{64, 48}));
    runner().frame();
    bool seen = false;
    // The frame also holds the other buttons' pictures, and hidden items stay in the list marked
    // not visible, so both the file and the flag are checked.
    for (const auto& item : backend().lastFrame()) seen |= item.picture == "pictures/green_64x48.jpg" && item.visible;
    EXPECT_TRUE(seen);
}

}  // namespace
