// The rules that are a song's own: a page shown a second time, the
// demonstration's early page turns, a page numbered from 0, and the black
// key of The Itsy-Bitsy Spider.
#include <gtest/gtest.h>

#include "tests/game/SongBook.h"

namespace songtest {
namespace {

class SongOwnRulesTest : public LessonTest {};

const BallRef kFirstOfPage1{0, "Image_0"};

TEST_F(SongOwnRulesTest, PageOneComesBackWithOnlyItsFirstBallLit) {
    const struct {
        Screen screen;
        int note;  // the first note of the second visit of page 1
    } cases[] = {{Screen::Star, 28}, {Screen::Sheep, 36}};
    for (const auto& c : cases) {
        const Song& s = song(c.screen);
        SCOPED_TRACE(s.name);
        const PianoKey key = notesOf(s)[static_cast<std::size_t>(c.note)];

        open(c.screen);
        playGuided(s, c.note);
        game::LessonLayer* l = lesson();
        EXPECT_EQ(shownPages(l), std::vector<int>{0});
        EXPECT_EQ(litBalls(l), std::vector<BallRef>{kFirstOfPage1});
        press(key);
        EXPECT_EQ(ballPicture(l, kFirstOfPage1), kBallNormal);
        EXPECT_EQ(litBalls(l), (std::vector<BallRef>{{0, "Image_1"}}));

        open(c.screen);
        demoUntilNote(c.note);
        l = lesson();
        EXPECT_EQ(shownPages(l), std::vector<int>{0});
        EXPECT_EQ(litBallsOn(l, 0), std::vector<BallRef>{kFirstOfPage1});
        EXPECT_TRUE(keysShow(l, &key));
    }
}

TEST_F(SongOwnRulesTest, DemonstrationTurnsToPage2OneNoteEarly) {
    const struct {
        Screen screen;
        int note;  // the last note of page 1
    } cases[] = {{Screen::Alphabet, 15}, {Screen::Bells, 25}};
    for (const auto& c : cases) {
        const Song& s = song(c.screen);
        SCOPED_TRACE(s.name);
        const std::vector<PianoKey> notes = notesOf(s);
        const BallRef own{0, "Image_" + std::to_string(c.note)};
        open(c.screen);
        const std::size_t mark = soundMark();
        demoUntilNote(c.note - 1);
        game::LessonLayer* l = lesson();
        EXPECT_EQ(shownPages(l), std::vector<int>{0}) << "page 1 stays until its last note";
        untilNote(mark, c.note);
        EXPECT_EQ(notesSince(mark).back()->file, facts(notes[static_cast<std::size_t>(c.note)]).sound);
        EXPECT_EQ(shownPages(l), std::vector<int>{1}) << "page 2 comes with the last note of page 1";
        EXPECT_TRUE(litBallsOn(l, 1).empty()) << "no ball of page 2 is lit yet";
        EXPECT_EQ(ballPicture(l, own), kBallLit);
        // The next note lights the first ball of page 2.
        untilNote(mark, c.note + 1);
        EXPECT_EQ(shownPages(l), std::vector<int>{1});
        EXPECT_EQ(litBallsOn(l, 1), (std::vector<BallRef>{{1, "Image_" + std::to_string(c.note + 1)}}));
        EXPECT_EQ(ballPicture(l, own), kBallNormal);
    }
}

// Two songs leave the last ball of the page they turn away from lit (The ABC
// Song at note 29, Who Are You at note 13). Neither page is shown again
// before the rebuild, so a child cannot see it, but it is the songs' rule.
TEST_F(SongOwnRulesTest, DemonstrationLeavesTheLastBallOfTheLeftPageLit) {
    for (Screen screen : {Screen::Alphabet, Screen::You}) {
        const Song& s = song(screen);
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.stale.size(), 1u);
        const StaleBall& stale = s.stale[0];
        const BallRef ball{stale.page, "Image_" + std::to_string(stale.ball)};
        open(screen);
        const std::size_t mark = soundMark();
        demoUntilNote(stale.fromNote - 1);
        game::LessonLayer* l = lesson();
        EXPECT_EQ(ballPicture(l, ball), kBallLit) << "the ball of the note before the turn";
        for (int note : {stale.fromNote, stale.fromNote + 3}) {
            untilNote(mark, note);
            EXPECT_NE(shownPages(l), std::vector<int>{stale.page});
            EXPECT_EQ(ballPicture(l, ball), kBallLit) << ball << " at note " << note;
        }
    }
}

TEST_F(SongOwnRulesTest, AlphabetPage3NumbersItsBallsFrom0) {
    const Song& s = song(Screen::Alphabet);
    open(Screen::Alphabet);
    game::LessonLayer* l = lesson();
    ASSERT_EQ(l->pages.size(), 3u);
    std::vector<std::string> names;
    for (int b = 0; b <= 13; ++b) names.push_back("Image_" + std::to_string(b));
    EXPECT_EQ(ballNames(l, 2), names);

    playGuided(s, 29);
    EXPECT_EQ(shownPages(l), std::vector<int>{2});
    EXPECT_EQ(litBalls(l), (std::vector<BallRef>{{2, "Image_0"}}));
    const std::vector<PianoKey> notes = notesOf(s);
    for (int i = 29; i < 41; ++i) press(notes[static_cast<std::size_t>(i)]);
    // Note 41 is the thirteenth ball of page 3.
    EXPECT_EQ(litBalls(l), (std::vector<BallRef>{{2, "Image_12"}}));
    press(notes[41]);
    EXPECT_EQ(ballPicture(l, {2, "Image_12"}), kBallNormal);
    EXPECT_EQ(litBalls(l), (std::vector<BallRef>{{2, "Image_13"}}));
    const PianoKey last = PianoKey::Do;
    EXPECT_TRUE(keysShow(l, &last));
}

TEST_F(SongOwnRulesTest, SpiderPlaysTheASharpKeyAsANote) {
    const Song& s = song(Screen::Spider);
    const std::vector<PianoKey> notes = notesOf(s);
    // The A sharp key's picture after each of notes 12 to 20 became current.
    const struct {
        int note;
        const char* picture;
    } steps[] = {{12, "note/key_black.png"}, {13, "note/key_black.png"},   {14, "note/key_yellowS.png"},
                 {15, "note/key_black.png"}, {16, "note/key_black.png"},   {17, "note/key_yellowS.png"},
                 {18, "note/key_black.png"}, {19, "note/key_yellowS.png"}, {20, "note/key_black.png"}};

    // Guided: the key of the expected note is lit.
    open(Screen::Spider);
    playGuided(s, 12);
    game::LessonLayer* l = lesson();
    for (const auto& step : steps) {
        SCOPED_TRACE("guided, expecting note " + std::to_string(step.note));
        EXPECT_EQ(l->guidedIndex, step.note);
        EXPECT_EQ(keyPicture(l, PianoKey::BlackFifth), step.picture);
        const std::size_t mark = soundMark();
        press(notes[static_cast<std::size_t>(step.note)]);
        EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(notes[static_cast<std::size_t>(step.note)]).sound});
    }

    // Demonstration: the key of the note sounding is lit.
    open(Screen::Spider);
    const std::size_t mark = soundMark();
    pressHear();
    l = lesson();
    for (const auto& step : steps) {
        SCOPED_TRACE("demonstration, note " + std::to_string(step.note));
        untilNote(mark, step.note);
        EXPECT_EQ(l->demoIndex, step.note + 1);
        EXPECT_EQ(keyPicture(l, PianoKey::BlackFifth), step.picture);
    }
}

// The white "A#" sits on the lit key's white star; a dark rim drawn under
// the white letters, above the key, keeps them readable there.
TEST_F(SongOwnRulesTest, SpiderASharpLabelIsRimmedDarkAboveTheLitKey) {
    const Song& s = song(Screen::Spider);
    open(Screen::Spider);
    playGuided(s, 14);
    ASSERT_EQ(keyPicture(lesson(), PianoKey::BlackFifth), "note/key_yellowS.png");
    runner().frame();
    const std::vector<engine::DrawItem>& frame = backend().lastFrame();
    std::size_t key = frame.size(), text = frame.size();
    std::vector<std::size_t> rims;
    for (std::size_t k = 0; k < frame.size(); ++k) {
        if (frame[k].picture == "note/key_yellowS.png") key = k;
        if (frame[k].picture != "text:A#") continue;
        const engine::Color3B c = frame[k].tint;
        if (c.r < 80 && c.g < 80 && c.b < 80) {
            rims.push_back(k);
        } else {
            text = k;
        }
    }
    ASSERT_LT(key, frame.size());
    ASSERT_LT(text, frame.size());
    EXPECT_EQ(frame[text].tint, (engine::Color3B{255, 255, 255}));
    ASSERT_FALSE(rims.empty());
    for (std::size_t rim : rims) {
        EXPECT_GT(rim, key);
        EXPECT_LT(rim, text);
    }
}

TEST_F(SongOwnRulesTest, SpiderDemonstrationStartsAfterAThirdOfASecond) {
    open(Screen::Spider);
    const std::size_t mark = soundMark();
    const double pressed = runner().now();
    pressHear();
    runner().advance(0.29);
    EXPECT_TRUE(notesSince(mark).empty()) << "no note before 0.01 + 0.3 s";
    runner().advance(0.03);
    ASSERT_EQ(notesSince(mark).size(), 1u);
    EXPECT_NEAR(notesSince(mark)[0]->time - pressed, 0.31, kFrame);
    EXPECT_EQ(notesSince(mark)[0]->file, "sounds/fa.mp3");
}

TEST_F(SongOwnRulesTest, SpiderDemonstrationUnlightsTheASharpKeyThatGuidedPlayLit) {
    const Song& s = song(Screen::Spider);
    for (int index : {14, 17, 19}) {
        SCOPED_TRACE(index);
        open(Screen::Spider);
        playGuided(s, index);
        game::LessonLayer* l = lesson();
        ASSERT_EQ(keyPicture(l, PianoKey::BlackFifth), "note/key_yellowS.png");
        pressHear();
        runner().frame();
        EXPECT_EQ(keyPicture(l, PianoKey::BlackFifth), "note/key_black.png");
        EXPECT_TRUE(keysShow(l, nullptr));
    }
}

}  // namespace
}  // namespace songtest
