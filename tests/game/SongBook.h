// The ten songs as the lesson texts describe them, typed here on their own so
// that the song tests check the game's tables instead of repeating them; and
// the lesson fixture the song tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Menu.h"
#include "engine/ui/Widget.h"
#include "game/songs/SongTables.h"
#include "tests/game/GameTestSupport.h"

namespace songtest {

using game::PianoKey;
using game::Screen;

constexpr const char* kClick = "sounds/btnReady.mp3";
constexpr const char* kBallLit = "note/ball_y.png";
constexpr const char* kBallNormal = "note/ball_g.png";
constexpr double kFrame = 1.0 / 60.0;
// A note switch that never applies: no note has this index.
constexpr int kNever = -1;
// The suites that run once a song run as many times as the game has songs.
constexpr int kSongCount = static_cast<int>(game::kSongCount);

// What the keyboard text says of each key: its word in the note lists below,
// its sound, and whether it is black.
struct KeyFacts {
    PianoKey key;
    const char* word;
    const char* sound;
    bool black;
};
const std::vector<KeyFacts>& keyFacts();
const KeyFacts& facts(PianoKey key);
std::size_t at(PianoKey key);
const char* keyLitPicture(PianoKey key);
const char* keyUnlitPicture(PianoKey key);

struct Segment {
    int firstNote, lastNote;
    int page;  // 0-based
    int ballOffset;
};
struct Rest {
    int index;  // demoIndex after which the demonstration pauses
    double pause;
    double period;  // of the steps after the rest
};
// A ball that the demonstration leaves lit on a hidden page, from a note on.
struct StaleBall {
    int fromNote;
    int page;
    int ball;
};
struct Accepted {
    PianoKey key;
    const char* indices;  // "0, 4, 10-12"
};

struct Song {
    const char* name;
    Screen screen;
    const char* title;
    bool scoreStrip;
    bool sharpLabel;
    const char* notes;  // keys by word, phrases split by '|'
    std::vector<Segment> score;
    std::vector<int> placedBy;  // per page: the page whose height places it
    double startDelay;          // a one-shot before the steps begin (0: none)
    double period;              // of the first steps
    std::vector<Rest> rests;
    int demoEnd;
    const char* hearPicture;  // the hear button's picture while it plays
    int earlyTurnAt;          // the demonstration shows the next page with this note (kNever: never)
    std::vector<StaleBall> stale;
    std::vector<Accepted> accepted;
};

const std::vector<Song>& songs();
const Song& song(Screen screen);

// What follows from a song's text.
std::vector<PianoKey> notesOf(const Song& s);
struct BallRef {
    int page;
    std::string name;
    friend bool operator==(const BallRef&, const BallRef&) = default;
    friend bool operator<(const BallRef& a, const BallRef& b) {
        return a.page != b.page ? a.page < b.page : a.name < b.name;
    }
};
std::ostream& operator<<(std::ostream& os, const BallRef& b);
const Segment& segmentOf(const Song& s, int note);
BallRef ballOf(const Song& s, int note);
int pageCount(const Song& s);
// The page shown while the demonstration plays note i.
int demoPageOf(const Song& s, int note);
// The balls that the demonstration's own rules leave lit on a hidden page
// while it plays note i.
std::vector<BallRef> staleBalls(const Song& s, int note);
// Onset of every note of the demonstration, in seconds after the hear press.
std::vector<double> demoOnsets(const Song& s);
// When the demonstration rebuilds the screen, in seconds after the press.
double demoRebuildAt(const Song& s);
std::vector<int> parseIndices(const char* text);

// What a lesson screen shows.
std::vector<int> shownPages(const game::LessonLayer* l);
std::vector<BallRef> litBalls(const game::LessonLayer* l);
std::vector<BallRef> litBallsOn(const game::LessonLayer* l, int page);
std::vector<std::string> ballNames(const game::LessonLayer* l, int page);
std::string ballPicture(const game::LessonLayer* l, const BallRef& b);
std::string keyPicture(const game::LessonLayer* l, PianoKey key);
// Exactly `lit` lit (or no key when lit is null), every other key unlit.
::testing::AssertionResult keysShow(const game::LessonLayer* l, const PianoKey* lit);
// Everything a press could change, to tell that a press changed nothing.
struct Look {
    int guidedIndex = 0;
    std::vector<int> pages;
    std::vector<std::string> balls;
    std::vector<std::string> keys;
    friend bool operator==(const Look&, const Look&) = default;
};
Look lookOf(const game::LessonLayer* l);

enum class Button { Songs, Hear, FreePlay };

class LessonTest : public gametest::GameTest {
protected:
    static constexpr int kMarked = 7001;

    engine::MenuItem* button(Button b);
    void press(PianoKey key) { tapNode(lesson()->keys[at(key)]); }
    void pressHear() { tapNode(button(Button::Hear)); }
    // Presses the right keys of notes 0 … count − 1.
    void playGuided(const Song& s, int count);
    // Marks the running lesson, so that a rebuilt one can be told apart.
    void markLesson() { lesson()->setTag(kMarked); }
    bool rebuilt() {
        game::LessonLayer* l = lesson();
        return l && l->getTag() != kMarked;
    }
    // Key notes played since a position of the sound log (no clicks, no pauses).
    std::vector<const engine::SoundRecord*> notesSince(std::size_t from);
    // Runs frames until note `index` of the demonstration has sounded,
    // counting notes from a position of the sound log.
    void untilNote(std::size_t from, int index);
    // Starts the demonstration and runs frames until note `index` has sounded;
    // gives the time of the hear press.
    double demoUntilNote(int index);
    // The state of a lesson screen just built.
    void expectFresh(const Song& s);
};

class SongTest : public LessonTest, public ::testing::WithParamInterface<int> {
protected:
    const Song& s() const { return songs().at(static_cast<std::size_t>(GetParam())); }
};

std::string songName(const ::testing::TestParamInfo<int>& info);

}  // namespace songtest
