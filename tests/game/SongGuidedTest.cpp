// Guided play through every song: the right key moves the lesson on by one
// note, any other key only sounds, and the last note fades to the
// song-finished screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/game/SongBook.h"

namespace songtest {
namespace {

// The suites run once for each song of the book: the book must hold every
// song of the game, in the game's order, or a suite would miss one.
TEST(SongBookTest, HoldsEverySongOfTheGame) {
    ASSERT_EQ(songs().size(), game::kSongCount);
    for (std::size_t k = 0; k < game::kSongCount; ++k) {
        EXPECT_EQ(songs()[k].screen, game::kSongTables[k]->screenClass) << songs()[k].name;
    }
}

// The note lists and the tables of accepted indices are two ways of writing
// the same song; a typing slip in either would make the other tests wrong.
TEST(SongBookTest, NoteListsAgreeWithTheAcceptedIndices) {
    for (const Song& s : songs()) {
        SCOPED_TRACE(s.name);
        const std::vector<PianoKey> notes = notesOf(s);
        const int n = static_cast<int>(notes.size());
        std::vector<int> covered;
        for (const Accepted& a : s.accepted) {
            std::vector<int> expected;
            for (int i = 0; i < n; ++i) {
                if (notes[static_cast<std::size_t>(i)] == a.key) expected.push_back(i);
            }
            EXPECT_EQ(parseIndices(a.indices), expected) << facts(a.key).word;
            covered.insert(covered.end(), expected.begin(), expected.end());
        }
        EXPECT_EQ(static_cast<int>(covered.size()), n) << "every note belongs to one key";
        // The score covers the notes in order, without gaps.
        int next = 0;
        for (const Segment& seg : s.score) {
            EXPECT_EQ(seg.firstNote, next);
            next = seg.lastNote + 1;
        }
        EXPECT_EQ(next, n);
        EXPECT_TRUE(s.demoEnd == n || s.demoEnd == n + 1);
    }
}

class SongGuidedTest : public SongTest {
protected:
    // The expected key at i, and keys that are wrong there: one the song uses
    // elsewhere and one it never uses (taking turns through the candidates).
    std::vector<PianoKey> wrongKeysAt(const std::vector<PianoKey>& notes, int i) {
        std::set<PianoKey> used(notes.begin(), notes.end());
        std::vector<PianoKey> inSong, notInSong;
        for (const KeyFacts& k : keyFacts()) {
            if (k.key == notes[static_cast<std::size_t>(i)]) continue;
            (used.count(k.key) ? inSong : notInSong).push_back(k.key);
        }
        std::vector<PianoKey> wrong;
        const std::size_t turn = static_cast<std::size_t>(i);
        if (!inSong.empty()) wrong.push_back(inSong[turn % inSong.size()]);
        if (!notInSong.empty()) wrong.push_back(notInSong[turn % notInSong.size()]);
        return wrong;
    }
};

TEST_P(SongGuidedTest, EachRightKeyMovesTheLessonOnByOneNote) {
    const std::vector<PianoKey> notes = notesOf(s());
    const int n = static_cast<int>(notes.size());
    open(s().screen);
    game::LessonLayer* l = lesson();
    ASSERT_NE(l, nullptr);
    for (int i = 0; i + 1 < n; ++i) {
        SCOPED_TRACE("press at index " + std::to_string(i));
        const PianoKey key = notes[static_cast<std::size_t>(i)];
        const PianoKey next = notes[static_cast<std::size_t>(i + 1)];
        const std::size_t mark = soundMark();
        press(key);
        runner().frame();
        ASSERT_EQ(lesson(), l) << "a right key must not leave the screen before the last note";
        EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(key).sound});
        EXPECT_EQ(l->guidedIndex, i + 1);
        const BallRef ball = ballOf(s(), i + 1);
        // The page turns exactly where a new score segment begins.
        EXPECT_EQ(shownPages(l), std::vector<int>{ball.page});
        EXPECT_EQ(litBalls(l), std::vector<BallRef>{ball});
        EXPECT_EQ(litBallsOn(l, ball.page).size(), 1u);
        EXPECT_TRUE(keysShow(l, &next));
    }

    // The last note: the fade to the song-finished screen, then the key's sound.
    const PianoKey last = notes.back();
    std::vector<engine::Vec2> targets;
    for (engine::MenuItem* key : l->keys) targets.push_back(centreOf(key));
    for (Button b : {Button::Songs, Button::Hear, Button::FreePlay}) targets.push_back(centreOf(button(b)));
    const std::size_t mark = soundMark();
    press(last);
    ASSERT_NE(fade(), nullptr);
    EXPECT_FLOAT_EQ(fade()->duration(), 1.0f);
    ASSERT_FALSE(fade()->incoming()->getChildren().empty());
    auto* incoming = dynamic_cast<const game::ScreenLayer*>(fade()->incoming()->getChildren()[0]);
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(incoming->screen(), Screen::Another);
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(last).sound});
    EXPECT_EQ(l->guidedIndex, n);
    EXPECT_EQ(litBalls(l), std::vector<BallRef>{ballOf(s(), n - 1)}) << "the last ball stays lit";
    EXPECT_TRUE(keysShow(l, nullptr)) << "the last key turns back";

    // Nothing reacts while the fade runs.
    runner().advance(0.3);
    engine::Scene* fading = fade();
    const std::size_t quiet = soundMark();
    for (engine::Vec2 p : targets) runner().tap(p);
    runner().advance(0.3);
    EXPECT_TRUE(playedSince(quiet).empty());
    EXPECT_EQ(fade(), fading);
    EXPECT_EQ(l->guidedIndex, n);
    EXPECT_EQ(litBalls(l), std::vector<BallRef>{ballOf(s(), n - 1)});
    runner().advance(0.35);
    EXPECT_NE(fade(), nullptr) << "the fade lasts one second";
    runner().advance(0.1);
    EXPECT_TRUE(on(Screen::Another));
}

TEST_P(SongGuidedTest, WrongKeysAtEveryIndexOnlySound) {
    const std::vector<PianoKey> notes = notesOf(s());
    const int n = static_cast<int>(notes.size());
    open(s().screen);
    game::LessonLayer* l = lesson();
    ASSERT_NE(l, nullptr);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        for (PianoKey wrong : wrongKeysAt(notes, i)) {
            const Look before = lookOf(l);
            const std::size_t mark = soundMark();
            press(wrong);
            runner().frame();
            EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(wrong).sound}) << facts(wrong).word;
            EXPECT_TRUE(lookOf(l) == before) << facts(wrong).word << " changed the lesson";
            EXPECT_EQ(fade(), nullptr);
        }
        if (i + 1 < n) press(notes[static_cast<std::size_t>(i)]);
        ASSERT_EQ(l->guidedIndex, i + 1 < n ? i + 1 : i);
    }
}

INSTANTIATE_TEST_SUITE_P(AllSongs, SongGuidedTest, ::testing::Range(0, kSongCount), songName);

}  // namespace
}  // namespace songtest
