/*
 * Checks the piano keyboard that the free-play and lesson screens show: where the keys stand,
 * which sound a touch plays and which picture a key displays. Tests open a screen, collect its
 * menu items, and then read positions or send touches and look at the sound log. They share one
 * convention, that a key has the same index in kPlaces and in menuItems(), with white keys at 0 to
 * 7 and black keys at 8 to 12. Expected positions are worked out from the sizes of the pictures.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/Sprite.h"
#include "game/screens/CFreePlay.h"
#include "tests/game/GameTestSupport.h"

namespace {

using game::PianoKey;
using game::Screen;
using gametest::GameTest;

// Measured from the picture itself, so new artwork moves the expected places along with it.
engine::Size pictureSize(const char* file) { return engine::Sprite::create(file)->getContentSize(); }

// Key centres as the layout rules give them, from the pictures' own sizes.
struct KeyPlace {
    PianoKey key;
    const char* sound;
    // The centre is xPerWidth * width + xOffset, where width is that of the key's own picture,
    // white or black. Re stands at 2 * white - 23, while BlackFirst stands at 2 * black - 15.
    float xPerWidth, xOffset;
    bool black;
};
// The order matters: tests use the index here for the menu items too, and take 8 and above as
// black.
const KeyPlace kPlaces[] = {
    {PianoKey::Do, "sounds/do.mp3", 1, -23, false},
    {PianoKey::Re, "sounds/re.mp3", 2, -23, false},
    {PianoKey::Mi, "sounds/mi.mp3", 3, -23, false},
    {PianoKey::Fa, "sounds/fa.mp3", 4, -23, false},
    {PianoKey::Sol, "sounds/sol.mp3", 5, -23, false},
    {PianoKey::La, "sounds/la.mp3", 6, -23, false},
    {PianoKey::Si, "sounds/si.mp3", 7, -23, false},
    {PianoKey::Do2, "sounds/do2.mp3", 8, -23, false},
    {PianoKey::BlackFirst, "sounds/43_WAV_C_Sharp.mp3", 2, -15, true},
    {PianoKey::BlackSecond, "sounds/41_WAV_D_Sharp.mp3", 3, 15, true},
    {PianoKey::BlackThird, "sounds/38_WAV_F_Sharp.mp3", 6, -10, true},
    {PianoKey::BlackFouth, "sounds/36_WAV_G_Sharp.mp3", 7, 19, true},
    {PianoKey::BlackFifth, "sounds/47_WAV_A_Sharp.mp3", 9, -24, true},
};

class KeyboardTest : public GameTest {
protected:
    // The key menu's items of the running screen, in order.
    std::vector<engine::MenuItem*> menuItems() {
        // Joins the items of all menus directly under the screen, in child order. The keys are
        // expected first, and whatever other items the screen has come after them. A menu child
        // that is not a MenuItem would appear as nullptr.
        std::vector<engine::MenuItem*> items;
        for (engine::Node* child : screenNode()->getChildren()) {
            if (auto* menu = dynamic_cast<engine::Menu*>(child)) {
                for (engine::Node* n : menu->getChildren()) items.push_back(dynamic_cast<engine::MenuItem*>(n));
            }
        }
        return items;
    }
    // Null while a cross-fade runs, so open() must have brought up a screen before this or its
    // callers are used.
    engine::Node* screenNode() { return const_cast<game::ScreenLayer*>(screen()); }
    // Looks only at direct children of the screen, so pictures inside menu items are not found.
    // The first match wins.
    engine::Node* spriteOf(const std::string& file) {
        for (engine::Node* child : screenNode()->getChildren()) {
            auto* s = dynamic_cast<engine::Sprite*>(child);
            if (s && s->getFile() == file) return s;
        }
        return nullptr;
    }
};

TEST_F(KeyboardTest, KeysStandWhereTheirPicturesPutThem) {
    const engine::Size white = pictureSize("note/key_white.png");
    const engine::Size black = pictureSize("note/key_black.png");
    const engine::Size panel = pictureSize("note/key_bg.png");
    // The lesson flag picks the heights. The layers are listed per screen because lessons differ:
    // Lamb has its panel and keys at 1, Sheep at 0. In each row the names lie one above the keys.
    const struct {
        Screen screen;
        bool lesson;
        int panelZ, menuZ, namesZ;
    } layouts[] = {{Screen::FreePlay, false, 0, 0, 1}, {Screen::Lamb, true, 1, 1, 2}, {Screen::Sheep, true, 0, 0, 1}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(static_cast<int>(layout.screen));
        open(layout.screen);
        std::vector<engine::MenuItem*> items = menuItems();
        // The 13 keys and at least one further item.
        ASSERT_GE(items.size(), 14u);
        for (std::size_t k = 0; k < 13; ++k) {
            const KeyPlace& p = kPlaces[k];
            engine::Size own = p.black ? black : white;
            float x = p.xPerWidth * own.width + p.xOffset;
            // In a lesson the black keys sit 50 lower than in free play. A white key's centre at
            // 320 - height / 2 + 50 puts its top edge at 370 whatever the picture's height.
            float y = p.black ? (layout.lesson ? 295.f : 345.f) : (layout.lesson ? 320 - own.height / 2 + 50 : 286.5f);
            EXPECT_FLOAT_EQ(items[k]->getPosition().x, x) << k;
            EXPECT_FLOAT_EQ(items[k]->getPosition().y, y) << k;
        }
        engine::Node* bg = spriteOf("note/key_bg.png");
        ASSERT_NE(bg, nullptr);
        EXPECT_FLOAT_EQ(bg->getPosition().x, 480);
        EXPECT_FLOAT_EQ(bg->getPosition().y, 320 - panel.height / 2 + (layout.lesson ? 50 : 100));
        EXPECT_FLOAT_EQ(bg->getScaleX(), 1.5f);
        EXPECT_EQ(bg->getLocalZOrder(), layout.panelZ);
        EXPECT_EQ(items[0]->getParent()->getLocalZOrder(), layout.menuZ);
        engine::Node* doName = spriteOf("note/note_do.png");
        ASSERT_NE(doName, nullptr);
        EXPECT_EQ(doName->getLocalZOrder(), layout.namesZ);
        EXPECT_FLOAT_EQ(doName->getPosition().y, layout.lesson ? 160 : 210);
    }
}

TEST_F(KeyboardTest, ThePicturesMakeARealPiano) {
    // Each black key within a few pixels of the line between its two white
    // keys; white keys side by side; each note name under its own key.
    const float w = pictureSize("note/key_white.png").width;
    const float wb = pictureSize("note/key_black.png").width;
    const struct {
        float xPerWidth, xOffset, between;
    } blacks[] = {{2, -15, 1}, {3, 15, 2}, {6, -10, 4}, {7, 19, 5}, {9, -24, 6}};
    for (const auto& b : blacks) {
        float centre = b.xPerWidth * wb + b.xOffset;
        // White key n has its centre at n * w - 23, so the line between n and n + 1 is half a
        // width further on. For between = 1 that is 1.5 * w - 23, the line from do to re. There is
        // no 3, as mi and fa have no black key between them.
        float line = (b.between + 0.5f) * w - 23;
        EXPECT_LE(std::fabs(centre - line), 5.0f) << b.between;
    }
    // Do has its centre at w - 23, so its left edge is at w / 2 - 23. Together with the next check
    // this holds the white picture's width between 46 and about 115.
    EXPECT_GE(w / 2 - 23, 0) << "do must start on the screen";
    EXPECT_LE(8 * w - 23 + w / 2, 960) << "do2 must end on the screen";
    const struct {
        // x counts in widths of the name's own picture, from the left edge of the 960-wide screen
        // or, with xPerScreen = 1, back from the right edge: si stands at 960 - 7 * nw - 15. The
        // key column counts white keys from 1.
        const char* file;
        float xPerWidth, xPerScreen, xOffset;
        int key;
    } names[] = {{"note/note_do.png", 2, 0, 0, 1},    {"note/note_re.png", 5, 0, 0, 2},
                 {"note/note_mi.png", 7, 0, 15, 3},   {"note/note_fa.png", 11, 0, 22, 4},
                 {"note/note_sol.png", 12, 0, 0, 5},  {"note/note_la.png", 18, 0, 0, 6},
                 {"note/note_si.png", -7, 1, -15, 7}, {"note/note_do2.png", -2, 1, 0, 8}};
    for (const auto& n : names) {
        float nw = pictureSize(n.file).width;
        float x = n.xPerWidth * nw + n.xPerScreen * 960 + n.xOffset;
        // Under its key: within a tenth of a white key of the key's centre.
        EXPECT_LE(std::fabs(x - (static_cast<float>(n.key) * w - 23)), w / 10) << n.file;
    }
}

TEST_F(KeyboardTest, TouchWhereABlackKeyOverlapsAWhiteKeyPlaysTheBlackKeyOnly) {
    open(Screen::FreePlay);
    std::vector<engine::MenuItem*> items = menuItems();
    engine::Rect black = items[8]->boundingBoxInWorld();  // C sharp
    engine::Rect white = items[0]->boundingBoxInWorld();  // do
    // Just inside the black key's left edge, at half its height.
    engine::Vec2 p{black.origin.x + 2, black.origin.y + black.size.height / 2};
    ASSERT_TRUE(white.contains(p)) << "the test point must be in the overlap";
    std::size_t mark = soundMark();
    runner().tap(p);
    // Comparing the whole list also rules out a second sound from the white key underneath.
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{"sounds/43_WAV_C_Sharp.mp3"});
}

TEST_F(KeyboardTest, SlidingAndLifting) {
    open(Screen::FreePlay);
    std::vector<engine::MenuItem*> items = menuItems();
    // Low on the white keys, below the black ones.
    auto low = [&](std::size_t k) {
        engine::Rect r = items[k]->boundingBoxInWorld();
        return engine::Vec2{r.origin.x + r.size.width / 2, r.origin.y + 20};
    };
    std::size_t mark = soundMark();
    runner().touchDown(low(0));
    runner().touchMove(low(1));
    EXPECT_TRUE(items[1]->isSelected());
    EXPECT_FALSE(items[0]->isSelected());
    // The finger came down on do but lifts on re, so only re may sound. Sliding moves the
    // selection and plays nothing for the key left behind.
    runner().touchUp(low(1));
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{"sounds/re.mp3"});

    mark = soundMark();
    runner().touchDown(low(2));
    // A point off the keys: lifting there must cancel the press on mi.
    runner().touchMove({480, 600});
    runner().touchUp({480, 600});
    EXPECT_TRUE(playedSince(mark).empty());
}

TEST_F(KeyboardTest, FreePianoKeysPlayTheirNoteOnceAndChangeNoPicture) {
    open(Screen::FreePlay);
    runner().frame();
    // A copy, because it has to outlast the frames drawn below.
    std::vector<engine::DrawItem> before = backend().lastFrame();
    std::vector<engine::MenuItem*> items = menuItems();
    for (std::size_t k = 0; k < 13; ++k) {
        std::size_t mark = soundMark();
        tapNode(items[k]);
        runner().frame();
        ASSERT_EQ(playedSince(mark), std::vector<std::string>{kPlaces[k].sound}) << k;
        // The check above found exactly one new record, so the last one belongs to this key.
        const engine::SoundRecord& r = backend().soundLog().back();
        EXPECT_FALSE(r.loop);
        EXPECT_EQ(r.pitch, 1.0f);
        EXPECT_EQ(r.pan, 0.0f);
        EXPECT_EQ(r.gain, 1.0f);
    }
    const std::vector<engine::DrawItem>& after = backend().lastFrame();
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        EXPECT_EQ(after[k].picture, before[k].picture) << k;
        EXPECT_EQ(after[k].visible, before[k].visible) << k;
    }
}

TEST_F(KeyboardTest, HeldKeysShowTheirSelectedPicture) {
    // Free play swaps in another picture for a held black key; the lesson keeps the same picture
    // and colours it black.
    const struct {
        Screen screen;
        const char* heldBlackFirst;
        bool tintedBlack;
    } cases[] = {{Screen::FreePlay, "note/key_blackS.png", false}, {Screen::Lamb, "note/key_black.png", true}};
    for (const auto& c : cases) {
        open(c.screen);
        engine::MenuItem* key = menuItems()[8];
        runner().touchDown(centreOf(key));
        EXPECT_TRUE(key->getSelectedImage()->isVisible());
        EXPECT_EQ(key->getSelectedImage()->getFile(), c.heldBlackFirst);
        // Compares two truth values, so free play fails if its held key is tinted black.
        EXPECT_EQ(key->getSelectedImage()->getColor() == (engine::Color3B{0, 0, 0}), c.tintedBlack);
        // Lifted away from the key, and before the next screen opens, so that no touch carries
        // over.
        runner().touchUp({480, 620});
    }
}

TEST_F(KeyboardTest, ALessonOpensWithOnlyTheFirstNotesKeyLit) {
    // The key that must be lit when each lesson opens.
    const struct {
        Screen screen;
        PianoKey lit;
    } cases[] = {{Screen::Lamb, PianoKey::Mi},     {Screen::Star, PianoKey::Do},   {Screen::Sheep, PianoKey::Do},
                 {Screen::Alphabet, PianoKey::Do}, {Screen::Spider, PianoKey::Fa}, {Screen::You, PianoKey::Sol},
                 {Screen::Man, PianoKey::Sol},     {Screen::Bells, PianoKey::Mi},  {Screen::Down, PianoKey::Sol},
                 {Screen::Farm, PianoKey::Sol}};
    for (const auto& c : cases) {
        open(c.screen);
        std::vector<engine::MenuItem*> items = menuItems();
        for (std::size_t k = 0; k < 13; ++k) {
            const bool black = k >= 8;
            // The lit key is tested first, so yellow overrides its usual picture. Every other key
            // must show its plain one, which rules out a second lit key.
            const char* expected = k == game::keyIndex(c.lit) ? "note/key_yellow.png"
                                   : black                    ? "note/key_black.png"
                                                              : "note/key_white.png";
            EXPECT_EQ(items[k]->getNormalImage()->getFile(), expected) << static_cast<int>(c.screen) << " key " << k;
        }
    }
}

}  // namespace
