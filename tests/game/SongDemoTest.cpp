// The demonstration of every song: its notes at the song's own tempo, what
// the screen shows while each note sounds, the locked keyboard, the rebuild at
// the end, and the hear button that stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/game/SongBook.h"

namespace songtest {
namespace {

class SongDemoTest : public SongTest {
protected:
    // What the screen must show while note k (or, for k < 0, no note yet)
    // is the latest note of the demonstration.
    void expectShowing(const game::LessonLayer* l, int k) {
        const std::vector<PianoKey> notes = notesOf(s());
        EXPECT_TRUE(l->demoPlaying);
        EXPECT_EQ(l->demoIndex, k + 1);
        EXPECT_EQ(l->guidedIndex, 0);
        EXPECT_EQ(button(Button::Hear)->getNormalImage()->getFile(), s().hearPicture);
        for (engine::MenuItem* key : l->keys) EXPECT_FALSE(key->isEnabled());
        if (k < 0) {
            EXPECT_EQ(shownPages(l), std::vector<int>{0});
            EXPECT_TRUE(litBalls(l).empty());
            EXPECT_TRUE(keysShow(l, nullptr));
            return;
        }
        const int page = demoPageOf(s(), k);
        EXPECT_EQ(shownPages(l), std::vector<int>{page});
        // Balls that the song's text leaves lit on a hidden page have their
        // own test (SongOwnRulesTest); every other ball but the note's is normal.
        std::vector<BallRef> lit = litBalls(l);
        for (const BallRef& b : staleBalls(s(), k)) std::erase(lit, b);
        EXPECT_EQ(lit, std::vector<BallRef>{ballOf(s(), k)});
        // On the page in view: the note's own ball, except where the page
        // turns one note early and the note's ball is on the page just left.
        const std::size_t visible = k == s().earlyTurnAt ? 0u : 1u;
        EXPECT_EQ(litBallsOn(l, page).size(), visible);
        EXPECT_TRUE(keysShow(l, &notes[static_cast<std::size_t>(k)]));
    }

    // Runs the demonstration to its end with the given frame interval and
    // gives each note's onset error against the schedule.
    std::vector<double> playToTheEnd(double frameInterval, bool watchEveryFrame);
};

std::vector<double> SongDemoTest::playToTheEnd(double frameInterval, bool watchEveryFrame) {
    const std::vector<PianoKey> notes = notesOf(s());
    const std::vector<double> onsets = demoOnsets(s());
    const int n = static_cast<int>(notes.size());
    runner().setFrameInterval(frameInterval);
    open(s().screen);
    markLesson();
    game::LessonLayer* l = lesson();

    const std::size_t start = soundMark();
    const double pressed = runner().now();
    pressHear();
    EXPECT_EQ(playedSince(start), std::vector<std::string>{kClick});
    if (watchEveryFrame) expectShowing(l, -1);

    std::vector<double> errors;
    std::size_t cursor = soundMark();
    double rebuiltAt = -1;
    int heardAtRebuild = -1;
    const double until = pressed + demoRebuildAt(s()) + 1.0;
    while (runner().now() < until) {
        runner().frame();
        const auto& log = backend().soundLog();
        int heardThisFrame = 0;
        for (; cursor < log.size(); ++cursor) {
            const engine::SoundRecord& r = log[cursor];
            if (r.kind != engine::SoundRecord::Kind::Play) {
                ADD_FAILURE() << "nothing is paused at the natural end";
                return errors;
            }
            const int k = static_cast<int>(errors.size());
            if (k >= n) {
                ADD_FAILURE() << "more notes than the song has: " << r.file;
                return errors;
            }
            SCOPED_TRACE("note " + std::to_string(k));
            EXPECT_EQ(r.file, facts(notes[static_cast<std::size_t>(k)]).sound);
            EXPECT_FALSE(r.loop);
            EXPECT_EQ(r.pitch, 1.0f);
            EXPECT_EQ(r.pan, 0.0f);
            EXPECT_EQ(r.gain, 1.0f);
            const double error = (r.time - pressed) - onsets[static_cast<std::size_t>(k)];
            EXPECT_LE(std::fabs(error), frameInterval + 1e-9)
                << "sounded at " << r.time - pressed << " s, due at " << onsets[static_cast<std::size_t>(k)];
            errors.push_back(error);
            ++heardThisFrame;
        }
        EXPECT_LE(heardThisFrame, 1) << "two notes in one frame";
        if (rebuilt()) {
            if (rebuiltAt < 0) {
                rebuiltAt = runner().now();
                heardAtRebuild = static_cast<int>(errors.size());
            }
            continue;
        }
        if (rebuiltAt >= 0) continue;
        if (!watchEveryFrame) continue;
        SCOPED_TRACE("frame at " + std::to_string(runner().now() - pressed) + " s");
        expectShowing(l, static_cast<int>(errors.size()) - 1);
        if (heardThisFrame > 0) {
            // The keyboard is locked: a key sounds nothing.
            const std::size_t mark = soundMark();
            tapNode(l->keys[errors.size() % 13]);
            EXPECT_EQ(soundMark(), mark) << "a key sounded during the demonstration";
        }
    }

    EXPECT_EQ(static_cast<int>(errors.size()), n);
    EXPECT_GE(rebuiltAt, 0) << "the screen was never rebuilt";
    if (rebuiltAt >= 0) {
        const double due = demoRebuildAt(s());
        EXPECT_GE(rebuiltAt - pressed, due - 1e-6) << "rebuilt early";
        EXPECT_LE(rebuiltAt - pressed, due + frameInterval + 1e-6) << "rebuilt late";
        // demoEnd = N rebuilds in the step of the last note; N + 1 one
        // step later, the last note staying lit until then.
        EXPECT_EQ(heardAtRebuild, n);
        EXPECT_EQ(fade(), nullptr) << "the rebuild has no transition";
        expectFresh(s());
    }
    for (const auto& r : backend().soundLog()) EXPECT_NE(r.kind, engine::SoundRecord::Kind::PauseAll);
    return errors;
}

TEST_P(SongDemoTest, PlaysEveryNoteOnTimeAndRebuildsAtTheEnd) { playToTheEnd(kFrame, true); }

// Coarse frames must not make the tempo drift: every note's lateness stays
// the same from the first note to the last.
TEST_P(SongDemoTest, KeepsItsTempoWithCoarseFrames) {
    const std::vector<double> errors = playToTheEnd(1.0 / 24.0, false);
    ASSERT_FALSE(errors.empty());
    auto [lo, hi] = std::minmax_element(errors.begin(), errors.end());
    EXPECT_LT(*hi - *lo, kFrame) << "the onsets drift by " << *hi - *lo << " s over the song";
}

TEST_P(SongDemoTest, HearAgainBeforeTheFirstNoteStopsWithoutANote) {
    open(s().screen);
    markLesson();
    const std::size_t start = soundMark();
    pressHear();
    runner().advance(0.1);
    pressHear();
    EXPECT_EQ(playedSince(start), (std::vector<std::string>{kClick, kClick, "<pause>"}));
    EXPECT_EQ(fade(), nullptr);
    runner().frame();
    EXPECT_TRUE(rebuilt());
    expectFresh(s());
    runner().advance(3.0);
    EXPECT_TRUE(notesSince(start).empty());
}

TEST_P(SongDemoTest, HearDuringARestStopsAtOnce) {
    const Rest& rest = s().rests.front();
    open(s().screen);
    markLesson();
    const std::size_t start = soundMark();
    const double pressed = demoUntilNote(rest.index - 1);
    // Halfway through the pause that follows note rest.index − 1.
    const double restAt = pressed + demoOnsets(s())[static_cast<std::size_t>(rest.index - 1)];
    runner().advance(restAt + rest.pause / 2 - runner().now());
    ASSERT_EQ(static_cast<int>(notesSince(start).size()), rest.index);
    ASSERT_FALSE(rebuilt());
    const std::size_t mark = soundMark();
    pressHear();
    EXPECT_EQ(playedSince(mark), (std::vector<std::string>{kClick, "<pause>"}));
    runner().frame();
    EXPECT_TRUE(rebuilt());
    expectFresh(s());
    runner().advance(3.0);
    EXPECT_TRUE(notesSince(mark).empty());
}

TEST_P(SongDemoTest, StartingInTheMiddleOfGuidedPlayThrowsItAway) {
    // Two notes into page 2.
    const int m = s().score.front().lastNote + 2;
    open(s().screen);
    playGuided(s(), m);
    game::LessonLayer* l = lesson();
    ASSERT_EQ(shownPages(l), std::vector<int>{1});
    pressHear();
    EXPECT_EQ(shownPages(l), std::vector<int>{0});
    EXPECT_TRUE(litBalls(l).empty());
    EXPECT_TRUE(keysShow(l, nullptr));
    EXPECT_EQ(l->guidedIndex, m) << "the demonstration leaves the guided index alone";
    EXPECT_EQ(l->demoIndex, 0);
    const std::size_t mark = soundMark();
    runner().advance(demoOnsets(s()).front() + kFrame);
    ASSERT_EQ(notesSince(mark).size(), 1u);
    const PianoKey first = notesOf(s()).front();
    EXPECT_EQ(shownPages(l), std::vector<int>{0});
    EXPECT_EQ(litBalls(l), std::vector<BallRef>{ballOf(s(), 0)});
    EXPECT_TRUE(keysShow(l, &first));
}

INSTANTIATE_TEST_SUITE_P(AllSongs, SongDemoTest, ::testing::Range(0, kSongCount), songName);

}  // namespace
}  // namespace songtest
