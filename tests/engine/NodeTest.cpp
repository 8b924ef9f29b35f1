/*
 * Checks what nodes, sprites and labels report about themselves and what reaches the drawing
 * backend. Tests of boxes, child order, sizes and logging create objects and read them back
 * without running a scene. The drawing tests put a node in a scene, hand it to the director, step
 * one frame and then read the backend's list. The frame has to come after the node is set up, as
 * the list describes the last frame drawn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using engine::Node;
using engine::Sprite;

class NodeTest : public enginetest::EngineTest {};

// The box starts half a picture left of and below the position: 100 - 40 / 2 = 80 and 200 - 30 / 2
// = 185.
TEST_F(NodeTest, PositionNamesTheCentreByDefault) {
    Sprite* s = Sprite::create("pictures/red_40x30.png");
    s->setPosition(100, 200);
    engine::Rect box = s->boundingBoxInWorld();
    EXPECT_FLOAT_EQ(box.origin.x, 80);
    EXPECT_FLOAT_EQ(box.origin.y, 185);
    EXPECT_FLOAT_EQ(box.size.width, 40);
    EXPECT_FLOAT_EQ(box.size.height, 30);
}

TEST_F(NodeTest, ScaleGrowsAboutTheAnchor) {
    struct Case {
        float sx, sy;
        float left, bottom, width, height;
    };
    // The centre stays at (100, 200) while the 40 x 30 picture changes size around it. At 1.5 it
    // is 60 x 45, so the left edge is 100 - 30 = 70 and the bottom 200 - 22.5 = 177.5. The second
    // case scales the height alone, which leaves the left edge at 80.
    const Case cases[] = {
        {1.5f, 1.5f, 70, 177.5f, 60, 45},
        {1.0f, 1.2f, 80, 182, 40, 36},
        {0.8f, 0.8f, 84, 188, 32, 24},
    };
    for (const Case& c : cases) {
        Sprite* s = Sprite::create("pictures/red_40x30.png");
        s->setPosition(100, 200);
        s->setScaleX(c.sx);
        s->setScaleY(c.sy);
        engine::Rect box = s->boundingBoxInWorld();
        EXPECT_FLOAT_EQ(box.origin.x, c.left) << c.sx << "x" << c.sy;
        EXPECT_FLOAT_EQ(box.origin.y, c.bottom) << c.sx << "x" << c.sy;
        EXPECT_FLOAT_EQ(box.size.width, c.width);
        EXPECT_FLOAT_EQ(box.size.height, c.height);
    }
}

TEST_F(NodeTest, ChildrenDrawByZThenByOrderOfAdding) {
    Node* parent = Node::create();
    const struct {
        const char* name;
        int z;
    } adds[] = {{"a", 1}, {"b", 0}, {"c", 1}, {"d", -1}, {"e", 0}};
    for (const auto& a : adds) {
        Node* n = Node::create();
        parent->addChild(n, a.z, a.name);
    }
    std::string order;
    for (Node* n : parent->getChildren()) order += n->getName();
    // d has z -1, b and e share 0, a and c share 1, and equals keep the order they were added in.
    // No frame has run, so getChildren() must already be sorted.
    EXPECT_EQ(order, "dbeac");
}

// The search stops one level down: Image_1 exists under child, yet root answers null, just as for
// a name that no node has.
TEST_F(NodeTest, FindsOnlyDirectChildrenByName) {
    Node* root = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    root->addChild(child, 0, "Image_0");
    child->addChild(grandchild, 0, "Image_1");
    EXPECT_EQ(root->getChildByName("Image_0"), child);
    EXPECT_EQ(root->getChildByName("Image_1"), nullptr);
    EXPECT_EQ(root->getChildByName("Image_9"), nullptr);
}

TEST_F(NodeTest, DrawListCarriesWhatAPersonSees) {
    engine::Scene* scene = engine::Scene::create();
    Sprite* s = Sprite::create("pictures/red_40x30.png");
    s->setPosition(100, 100);
    s->setScale(2);
    s->setColor({0, 0, 0});
    s->setOpacity(128);
    scene->addChild(s, 3);
    Sprite* hidden = Sprite::create("pictures/blue_12x50.png");
    hidden->setVisible(false);
    scene->addChild(hidden, 4);
    director().runWithScene(scene);
    runner().frame();
    const auto& items = backend().lastFrame();
    // Items come in drawing order, z 3 before z 4. The hidden sprite keeps its place with its flag
    // off, and the scene itself adds no item, hence two.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].picture, "pictures/red_40x30.png");
    EXPECT_FLOAT_EQ(items[0].centre.x, 100);
    EXPECT_FLOAT_EQ(items[0].size.width, 80);
    EXPECT_FLOAT_EQ(items[0].size.height, 60);
    EXPECT_EQ(items[0].z, 3);
    EXPECT_TRUE(items[0].visible);
    EXPECT_NEAR(items[0].opacity, 128 / 255.f, 1e-6);
    EXPECT_EQ(items[0].tint, (engine::Color3B{0, 0, 0}));
    EXPECT_EQ(items[1].picture, "pictures/blue_12x50.png");
    EXPECT_FALSE(items[1].visible);
}

TEST_F(NodeTest, SpriteSizeIsThePicturesRealPixelSize) {
    const struct {
        const char* file;
        float w, h;
    } cases[] = {
        {"pictures/red_40x30.png", 40, 30}, {"pictures/blue_12x50.png", 12, 50}, {"pictures/green_64x48.jpg", 64, 48}};
    for (const auto& c : cases) {
        Sprite* s = Sprite::create(c.file);
        EXPECT_EQ(s->getContentSize(), (engine::Size{c.w, c.h})) << c.file;
    }
}

TEST_F(NodeTest, BrokenPicturesGiveAnEmptySpriteAndOneLogLine) {
    for (const char* file : {"pictures/missing.png", "pictures/not_a_picture.png", "pictures/empty.png"}) {
        log_.clear();
        Sprite* a = Sprite::create(file);
        // The same file is asked for twice, so the count below shows that the failure is logged
        // once and not repeated for the second sprite.
        Sprite* b = Sprite::create(file);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->getContentSize(), (engine::Size{0, 0}));
        EXPECT_EQ(b->getContentSize(), (engine::Size{0, 0}));
        EXPECT_EQ(log_.count(file), 1) << file;
    }
}

TEST_F(NodeTest, LabelIsMeasuredWithTheRealFont) {
    engine::Label* small = engine::Label::createWithSystemFont("Mary Had a Little Lamb", "arial", 15);
    engine::Label* big = engine::Label::createWithSystemFont("Mary Had a Little Lamb", "arial", 30);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    engine::Size s = small->getContentSize();
    engine::Size b = big->getContentSize();
    // A 30-point line of Liberation Sans is about 34 px high.
    EXPECT_GT(b.height, 28);
    EXPECT_LT(b.height, 40);
    // Twice the point size should give about twice the width. The margin accepts ratios from 1.85
    // to 2.15, since glyph widths need not scale exactly.
    EXPECT_NEAR(b.width / s.width, 2.0, 0.15);
    EXPECT_EQ(big->getHorizontalAlignment(), engine::TextHAlignment::Left);
    EXPECT_EQ(big->getVerticalAlignment(), engine::TextVAlignment::Top);
}

TEST_F(NodeTest, LabelTextColourTintsItsDrawing) {
    engine::Scene* scene = engine::Scene::create();
    engine::Label* label = engine::Label::createWithTTF("Who Are You", "fonts/arial.ttf", 22);
    label->setTextColor({51, 102, 153, 255});
    scene->addChild(label);
    director().runWithScene(scene);
    runner().frame();
    ASSERT_EQ(backend().lastFrame().size(), 1u);
    EXPECT_EQ(backend().lastFrame()[0].picture, "text:Who Are You");
    EXPECT_EQ(backend().lastFrame()[0].tint, (engine::Color3B{51, 102, 153}));
}

TEST_F(NodeTest, LabelOutlineIsDrawnAroundAndUnderTheText) {
    engine::Scene* scene = engine::Scene::create();
    engine::Label* label = engine::Label::createWithTTF("A#", "fonts/arial.ttf", 27);
    const engine::Size plain = label->getContentSize();
    label->setOutline({40, 30, 20, 255}, 2);
    label->setPosition(100, 100);
    scene->addChild(label);
    director().runWithScene(scene);
    runner().frame();
    // The rim leaves the label's size, and so its place in layouts, alone.
    EXPECT_EQ(label->getContentSize(), plain);
    const std::vector<engine::DrawItem>& frame = backend().lastFrame();
    // Eight copies in the outline colour come first and the text itself last, so that it lies on
    // top of them.
    ASSERT_EQ(frame.size(), 9u);
    const engine::Vec2 centre = frame.back().centre;
    EXPECT_EQ(frame.back().tint, (engine::Color3B{255, 255, 255}));
    int above = 0, below = 0, left = 0, right = 0;
    for (std::size_t k = 0; k + 1 < frame.size(); ++k) {
        EXPECT_EQ(frame[k].picture, "text:A#");
        EXPECT_EQ(frame[k].tint, (engine::Color3B{40, 30, 20}));
        EXPECT_EQ(frame[k].size, frame.back().size);
        const float dx = frame[k].centre.x - centre.x, dy = frame[k].centre.y - centre.y;
        EXPECT_TRUE(dx == 0 || std::abs(dx) == 2) << dx;
        EXPECT_TRUE(dy == 0 || std::abs(dy) == 2) << dy;
        above += dy > 0;
        below += dy < 0;
        right += dx > 0;
        left += dx < 0;
    }
    // The copies form a ring, shifted by -2, 0 or 2 on each axis. The three above have dy = 2 with
    // dx = -2, 0 and 2. A corner copy counts on two sides, so the four totals add up to 12 for
    // eight copies.
    EXPECT_EQ(above, 3);
    EXPECT_EQ(below, 3);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, 3);
}

}  // namespace
