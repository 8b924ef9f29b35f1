// The song list: ten word buttons with their titles, the home button, and
// each button opening its own lesson.
#include <gtest/gtest.h>

#include "engine/scene/Label.h"
#include "tests/game/SongBook.h"

namespace songtest {
namespace {

// What one word button must show and do. Button and title share one position, so a single point
// serves to find the button, check the label and aim the tap.
struct Entry {
    const char* title;
    Screen opens;
    engine::Vec2 at;
};
// The order matters: the first test compares the children of the shared menu with these rows one
// by one. Titles are compared letter for letter, so a spelling changed here must change on the
// screen too.
const Entry kEntries[] = {
    {"Jingle bells", Screen::Bells, {170, 430}},
    {"Old Macdonal Had A Farm", Screen::Farm, {480, 430}},
    {"Mary Had a Little Lamb", Screen::Lamb, {790, 430}},
    {"Twinkle Twinkle Little Star", Screen::Star, {260, 330}},
    {"Baa,Baa,Black Sheep", Screen::Sheep, {700, 330}},
    {"The ABC Song", Screen::Alphabet, {170, 230}},
    {"The Itsy-Bitsy Spider", Screen::Spider, {480, 230}},
    {"Who Are You", Screen::You, {790, 230}},
    {"This Old Man", Screen::Man, {260, 130}},
    {"London Bridge Is Falling Down", Screen::Down, {700, 130}},
};

class SongListTest : public gametest::GameTest {
protected:
    // The cast only lets the searches below use plain node pointers; no test in this class changes
    // the tree through it.
    engine::Node* layerNode() { return const_cast<game::ScreenLayer*>(screen()); }
    // Menu items of the screen with their menu.
    std::vector<engine::MenuItem*> items() {
        // Looks exactly two levels deep, at the menus directly under the layer and the items
        // directly under those menus. A button nested any deeper would not be counted.
        std::vector<engine::MenuItem*> found;
        for (engine::Node* child : layerNode()->getChildren()) {
            if (!dynamic_cast<engine::Menu*>(child)) continue;
            for (engine::Node* n : child->getChildren()) {
                if (auto* item = dynamic_cast<engine::MenuItem*>(n)) found.push_back(item);
            }
        }
        return found;
    }
    // Gives the first match, or null when no item sits at p, so callers assert on the result
    // before they use it.
    engine::MenuItem* itemAt(engine::Vec2 p) {
        for (engine::MenuItem* item : items()) {
            if (item->getPosition() == p) return item;
        }
        return nullptr;
    }
};

TEST_F(SongListTest, TenWordButtonsWithTheirTitlesAndAHomeButton) {
    open(Screen::Select);
    // Ten word buttons plus the home button.
    ASSERT_EQ(items().size(), 11u);
    std::vector<engine::MenuItem*> words;
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.title);
        engine::MenuItem* button = itemAt(e.at);
        ASSERT_NE(button, nullptr) << "no button at " << e.at.x << ", " << e.at.y;
        words.push_back(button);
        EXPECT_EQ(button->getNormalImage()->getFile(), "button/word.png");
        EXPECT_EQ(button->getSelectedImage()->getFile(), "button/wordS.png");
        EXPECT_FLOAT_EQ(button->getScaleX(), 1.0f);
        EXPECT_FLOAT_EQ(button->getScaleY(), 1.2f);
        EXPECT_EQ(button->getParent()->getLocalZOrder(), 1);

        engine::Label* title = nullptr;
        for (engine::Node* child : layerNode()->getChildren()) {
            auto* label = dynamic_cast<engine::Label*>(child);
            // The search does not stop at a match, so if two labels carried the same text the
            // later one would be checked.
            if (label && label->getString() == e.title) title = label;
        }
        ASSERT_NE(title, nullptr) << "the title is a label of the screen itself";
        EXPECT_EQ(title->getPosition(), e.at);
        EXPECT_EQ(title->getFontFile(), "fonts/Marker Felt.ttf");
        // The font size is checked indirectly: a fresh label with the same text and font is made
        // at size 22, and both must measure the same.
        EXPECT_EQ(title->getContentSize(),
                  engine::Label::createWithTTF(e.title, "fonts/Marker Felt.ttf", 22)->getContentSize())
            << "size 22";
        EXPECT_EQ(title->getTextColor(), (engine::Color4B{51, 102, 153, 255}));
        EXPECT_EQ(title->getLocalZOrder(), 2);
        // The title is a child of the layer while the button sits inside a menu, so the title is
        // compared with the menu, its sibling: 2 against 1.
        EXPECT_GT(title->getLocalZOrder(), button->getParent()->getLocalZOrder()) << "drawn above its button";
    }
    // The ten word buttons share one menu, in the order of the list.
    engine::Node* menu = words[0]->getParent();
    // Must hold before the loop below, which indexes the menu's children by the position in the
    // table.
    ASSERT_EQ(menu->getChildren().size(), 10u);
    for (std::size_t k = 0; k < words.size(); ++k) EXPECT_EQ(menu->getChildren()[k], words[k]) << k;

    engine::MenuItem* home = itemAt({70, 534});
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->getNormalImage()->getFile(), "button/home_1.png");
    EXPECT_EQ(home->getSelectedImage()->getFile(), "button/home_2.png");
    EXPECT_FLOAT_EQ(home->getScaleX(), 0.8f);
    EXPECT_FLOAT_EQ(home->getScaleY(), 0.8f);
    EXPECT_EQ(home->getParent()->getChildren().size(), 1u) << "the home button has a menu of its own";
    EXPECT_EQ(home->getParent()->getLocalZOrder(), 1);
}

TEST_F(SongListTest, EachButtonOpensItsLessonWithTheClickAndACrossFade) {
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.title);
        // The pass before ended on a lesson, so the list has to be opened again for each row.
        open(Screen::Select);
        const std::size_t mark = soundMark();
        runner().tap(e.at);
        EXPECT_EQ(playedSince(mark), std::vector<std::string>{kClick});
        ASSERT_NE(fade(), nullptr);
        EXPECT_FLOAT_EQ(fade()->duration(), 1.5f);
        // The incoming scene carries the screen layer as its first child, which lets the target be
        // checked while the fade is still running.
        ASSERT_FALSE(fade()->incoming()->getChildren().empty());
        auto* incoming = dynamic_cast<const game::ScreenLayer*>(fade()->incoming()->getChildren()[0]);
        ASSERT_NE(incoming, nullptr);
        EXPECT_EQ(incoming->screen(), e.opens);
        // 1.45 s is just short of the 1.5 s fade, and the further 0.1 s makes 1.55 s, just past
        // it.
        runner().advance(1.45);
        EXPECT_NE(fade(), nullptr) << "the fade lasts 1.5 s";
        runner().advance(0.1);
        EXPECT_TRUE(on(e.opens));
        EXPECT_EQ(playedSince(mark), std::vector<std::string>{kClick}) << "one click, no other sound";
        ASSERT_NE(lesson(), nullptr);
        EXPECT_EQ(lesson()->guidedIndex, 0);
    }
}

}  // namespace
}  // namespace songtest
