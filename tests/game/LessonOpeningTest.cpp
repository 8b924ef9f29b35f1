// What every lesson screen shows when it opens: title, pages, first ball and
// key, the score strip, the A sharp label, and where the pages stand.
#include <gtest/gtest.h>

#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "tests/game/SongBook.h"

namespace songtest {
namespace {

// Both helpers look only at direct children and return every match, so a test can require exactly
// one or none, and a duplicate fails just as a missing node does.
class LessonOpeningTest : public SongTest {
protected:
    template <typename T>
    std::vector<T*> childrenOf(engine::Node* node) {
        // dynamic_cast lets subclasses of T through as well; the result keeps the order of the
        // children.
        std::vector<T*> found;
        for (engine::Node* child : node->getChildren()) {
            if (auto* t = dynamic_cast<T*>(child)) found.push_back(t);
        }
        return found;
    }
    std::vector<engine::Label*> labelsWithText(const std::string& text) {
        std::vector<engine::Label*> found;
        for (engine::Label* label : childrenOf<engine::Label>(lesson())) {
            if (label->getString() == text) found.push_back(label);
        }
        return found;
    }
};

TEST_P(LessonOpeningTest, OpensOnPage1WithTheFirstBallAndKeyLit) {
    open(s().screen);
    ASSERT_NE(lesson(), nullptr);
    EXPECT_EQ(static_cast<int>(lesson()->pages.size()), pageCount(s()));
    expectFresh(s());
}

TEST_P(LessonOpeningTest, TitleIsCentred25BelowTheTopInArial30) {
    open(s().screen);
    std::vector<engine::Label*> titles = labelsWithText(s().title);
    ASSERT_EQ(titles.size(), 1u);
    engine::Label* title = titles[0];
    EXPECT_EQ(title->getFontFile(), "fonts/arial.ttf");
    // The font size is checked through the measured box: a reference label with the same text and
    // font at size 30 must come out equally large.
    EXPECT_EQ(title->getContentSize(), engine::Label::createWithSystemFont(s().title, "arial", 30)->getContentSize())
        << "size 30";
    EXPECT_EQ(title->getHorizontalAlignment(), engine::TextHAlignment::Left);
    EXPECT_EQ(title->getVerticalAlignment(), engine::TextVAlignment::Top);
    const float h = title->getContentSize().height;
    EXPECT_GT(h, 0);
    EXPECT_FLOAT_EQ(title->getPosition().x, 480);
    // The distance is taken from 640 downwards, so a title 35 high must stand at 640 - 35 - 25 =
    // 580.
    EXPECT_FLOAT_EQ(title->getPosition().y, 640 - h - 25);
    EXPECT_EQ(title->getLocalZOrder(), 1);
}

TEST_P(LessonOpeningTest, ScoreStripOnlyWhereTheSongHasOne) {
    open(s().screen);
    std::vector<engine::Sprite*> strips;
    for (engine::Sprite* sprite : childrenOf<engine::Sprite>(lesson())) {
        if (sprite->getFile() == "note/note_bg.png") strips.push_back(sprite);
    }
    // In the song table Sheep, Alphabet and Spider have the strip; on the other screens even one
    // fails.
    ASSERT_EQ(strips.size(), s().scoreStrip ? 1u : 0u);
    if (!strips.empty()) {
        const float h = strips[0]->getContentSize().height;
        EXPECT_FLOAT_EQ(strips[0]->getPosition().x, 480);
        // A strip 100 high must stand at 640 - 50 = 590.
        EXPECT_FLOAT_EQ(strips[0]->getPosition().y, 640 - h / 2);
    }
}

TEST_P(LessonOpeningTest, ASharpLabelOnlyOnTheSpiderScreen) {
    open(s().screen);
    std::vector<engine::Label*> labels = labelsWithText("A#");
    ASSERT_EQ(labels.size(), s().sharpLabel ? 1u : 0u);
    if (!labels.empty()) {
        engine::Label* label = labels[0];
        EXPECT_EQ(label->getFontFile(), "fonts/arial.ttf");
        EXPECT_EQ(label->getContentSize(), engine::Label::createWithSystemFont("A#", "arial", 27)->getContentSize());
        const float h = label->getContentSize().height;
        EXPECT_FLOAT_EQ(label->getPosition().x, 480 + 230);
        // The drop depends on the label's own height: 30 high gives 320 - 60 = 260.
        EXPECT_FLOAT_EQ(label->getPosition().y, 320 - 2 * h);
        EXPECT_EQ(label->getLocalZOrder(), 1);
    }
}

TEST_P(LessonOpeningTest, PagesStandByTheHeightOfTheirPlacingPage) {
    open(s().screen);
    game::LessonLayer* l = lesson();
    ASSERT_EQ(static_cast<int>(l->pages.size()), pageCount(s()));
    for (std::size_t p = 0; p < l->pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        // placedBy holds zero-based page indices: {0, 1} places each page by its own height, {0,
        // 0} places page 2 by the height of page 1.
        const engine::ui::Widget* by = l->pages[static_cast<std::size_t>(s().placedBy[p])];
        EXPECT_FLOAT_EQ(l->pages[p]->getPosition().x, 0);
        EXPECT_FLOAT_EQ(l->pages[p]->getPosition().y, 640 - by->getContentSize().height);
        EXPECT_EQ(l->pages[p]->getLocalZOrder(), 0);
        EXPECT_EQ(l->pages[p]->getParent(), l);
    }
}

TEST_P(LessonOpeningTest, EveryBallTheScoreNamesIsOnItsPage) {
    open(s().screen);
    game::LessonLayer* l = lesson();
    const int n = static_cast<int>(notesOf(s()).size());
    for (int i = 0; i < n; ++i) {
        const BallRef b = ballOf(s(), i);
        const std::string picture = ballPicture(l, b);
        // The balls are compared, not the note numbers, because a song that returns to page 1 uses
        // its balls twice: in Star, note 28 is Image_0 again and so must be lit. A ball missing
        // from its page yields a text that is neither picture, so it fails here without a null
        // access.
        EXPECT_EQ(picture, b == ballOf(s(), 0) ? kBallLit : kBallNormal) << "note " << i << " " << b;
    }
}

// Each parameter is an index into songs(), which songName turns into the test's suffix.
INSTANTIATE_TEST_SUITE_P(AllSongs, LessonOpeningTest, ::testing::Range(0, kSongCount), songName);

}  // namespace
}  // namespace songtest
