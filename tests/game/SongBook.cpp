/*
 * Holds the expected notes, score layout and demonstration timing of ten songs, and the means to
 * compare them with a running lesson screen. The tables are written once in makeSongs; notesOf,
 * ballOf, demoPageOf and demoOnsets derive from them which key, ball, page and time belong to a
 * note index. A second group reads the pages, balls and keys of a LessonLayer into plain values
 * without changing it. The LessonTest methods join the two: they press keys or the hear button,
 * run frames until a note has sounded, and check the result. Note indices and page indices count
 * from zero throughout, and the sound log must be marked before the action whose notes are wanted.
 */
#include "tests/game/SongBook.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace songtest {

// The rows must stand in the order of the PianoKey values, because facts() uses the key itself as
// the index; a misplaced row would give a key the sound and pictures of another. The words are
// what notesOf looks up in the song texts.
const std::vector<KeyFacts>& keyFacts() {
    static const std::vector<KeyFacts> keys = {
        {PianoKey::Do, "do", "sounds/do.mp3", false},
        {PianoKey::Re, "re", "sounds/re.mp3", false},
        {PianoKey::Mi, "mi", "sounds/mi.mp3", false},
        {PianoKey::Fa, "fa", "sounds/fa.mp3", false},
        {PianoKey::Sol, "sol", "sounds/sol.mp3", false},
        {PianoKey::La, "la", "sounds/la.mp3", false},
        {PianoKey::Si, "si", "sounds/si.mp3", false},
        {PianoKey::Do2, "do2", "sounds/do2.mp3", false},
        {PianoKey::BlackFirst, "C#", "sounds/43_WAV_C_Sharp.mp3", true},
        {PianoKey::BlackSecond, "D#", "sounds/41_WAV_D_Sharp.mp3", true},
        {PianoKey::BlackThird, "F#", "sounds/38_WAV_F_Sharp.mp3", true},
        {PianoKey::BlackFouth, "G#", "sounds/36_WAV_G_Sharp.mp3", true},
        {PianoKey::BlackFifth, "A#", "sounds/47_WAV_A_Sharp.mp3", true},
    };
    return keys;
}

// The same index serves the table above and the keys of a LessonLayer, so both must follow the
// PianoKey order.
std::size_t at(PianoKey key) { return static_cast<std::size_t>(key); }
const KeyFacts& facts(PianoKey key) { return keyFacts()[at(key)]; }
const char* keyLitPicture(PianoKey key) { return facts(key).black ? "note/key_yellowS.png" : "note/key_yellow.png"; }
const char* keyUnlitPicture(PianoKey key) { return facts(key).black ? "note/key_black.png" : "note/key_white.png"; }

namespace {

using K = PianoKey;

// For songs whose rests differ only in where they fall: alike({3, 6}, 0.6, 0.6) gives {3, 0.6,
// 0.6} and {6, 0.6, 0.6}.
std::vector<Rest> alike(std::initializer_list<int> indices, double pause, double period) {
    std::vector<Rest> rests;
    for (int i : indices) rests.push_back({i, pause, period});
    return rests;
}

const char* const kPlay = "button/play.png";
const char* const kHear = "button/hear.png";

// The initialisers are positional, so their order must follow the declaration of Song. A score
// segment reads first note, last note, page, ball offset; a rest reads note index, pause, period.
// The lists at the end of each song give the indices at which each key occurs, and must be changed
// together with the note text. Bars in the text are not counted as notes.
std::vector<Song> makeSongs() {
    std::vector<Song> all;
    all.push_back({
        "Lamb",
        Screen::Lamb,
        "Mary Had a Little Lamb",
        false,
        false,
        "mi re do re mi mi mi | re re re | mi sol sol | mi re do re mi mi mi mi re re mi re do",
        {{0, 12, 0, 0}, {13, 25, 1, 0}},
        {0, 1},
        0,
        0.6,
        alike({7, 10, 13}, 0.6, 0.6),
        26,
        kPlay,
        kNever,
        {},
        {{K::Mi, "0, 4, 5, 6, 10, 13, 17, 18, 19, 20, 23"},
         {K::Re, "1, 3, 7, 8, 9, 14, 16, 21, 22, 24"},
         {K::Do, "2, 15, 25"},
         {K::Sol, "11, 12"}},
    });
    // The third segment goes back to page 1: its offset of 28 makes notes 28 to 41 reuse Image_0
    // to Image_13.
    all.push_back({
        "Star",
        Screen::Star,
        "Twinkle Twinkle Little Star",
        false,
        false,
        "do do sol sol la la sol | fa fa mi mi re re do | sol sol fa fa mi mi re | sol sol fa fa mi mi re"
        " | do do sol sol la la sol | fa fa mi mi re re do",
        {{0, 13, 0, 0}, {14, 27, 1, 0}, {28, 41, 0, 28}},
        {0, 1},
        0,
        0.6,
        alike({7, 14, 21, 28, 35}, 0.6, 0.6),
        42,
        kPlay,
        kNever,
        {},
        {{K::Do, "0, 1, 13, 28, 29, 41"},
         {K::Re, "11, 12, 20, 27, 39, 40"},
         {K::Mi, "9, 10, 18, 19, 25, 26, 37, 38"},
         {K::Fa, "7, 8, 16, 17, 23, 24, 35, 36"},
         {K::Sol, "2, 3, 6, 14, 15, 21, 22, 30, 31, 34"},
         {K::La, "4, 5, 32, 33"}},
    });
    // Rests here change the speed as well as the spacing. Note 3 falls at 2.4 s and note 4 at 2.4
    // + 0.3 + 0.3 = 3.0 s, an ordinary beat later, but the following notes come every 0.3 s. Note
    // 8 falls at 4.2 s, and the rest at 9 brings back the slower period: 4.2 + 0.7 + 0.6 = 5.5 s.
    all.push_back({
        "Sheep",
        Screen::Sheep,
        "Baa,Baa,Black Sheep",
        true,
        false,
        "do do sol sol | la la la la sol | fa fa mi mi re re do | fa | fa fa mi mi re | re re do | fa"
        " | fa fa mi mi mi mi re | re re do | do do sol sol | la la la la sol | fa fa mi mi re re do",
        {{0, 15, 0, 0}, {16, 35, 1, 0}, {36, 51, 0, 36}},
        {0, 1},
        0,
        0.6,
        {{4, 0.3, 0.3},
         {9, 0.7, 0.6},
         {16, 0.7, 0.6},
         {17, 0.3, 0.3},
         {22, 0.3, 0.3},
         {25, 0.7, 0.6},
         {26, 0.3, 0.3},
         {33, 0.3, 0.3},
         {36, 0.7, 0.6},
         {40, 0.3, 0.3},
         {45, 0.7, 0.6}},
        52,
        kPlay,
        kNever,
        {},
        {{K::Do, "0, 1, 15, 24, 35, 36, 37, 51"},
         {K::Re, "13, 14, 21, 22, 23, 32, 33, 34, 49, 50"},
         {K::Mi, "11, 12, 19, 20, 28, 29, 30, 31, 47, 48"},
         {K::Fa, "9, 10, 16, 17, 18, 25, 26, 27, 45, 46"},
         {K::Sol, "2, 3, 8, 38, 39, 44"},
         {K::La, "4, 5, 6, 7, 40, 41, 42, 43"}},
    });
    // Page 3 has an offset of 29, so note 29 is its Image_0. The early turn at 15, the last note
    // of page 1, makes the demonstration show page 2 one note ahead of the score.
    all.push_back({
        "Alphabet",
        Screen::Alphabet,
        "The ABC Song",
        true,
        false,
        "do do sol sol la la sol | fa fa mi mi | re re re re do | sol sol fa | mi mi re | sol sol sol fa"
        " | mi mi re | do do sol sol la la sol | fa fa mi mi re re do",
        {{0, 15, 0, 0}, {16, 28, 1, 0}, {29, 42, 2, 29}},
        {0, 1, 2},
        0,
        0.6,
        {{7, 0.6, 0.6},
         {11, 0.4, 0.3},
         {16, 0.6, 0.6},
         {19, 0.6, 0.6},
         {22, 0.4, 0.3},
         {26, 0.6, 0.6},
         {29, 0.6, 0.6},
         {36, 0.6, 0.6}},
        43,
        kPlay,
        15,
        // At note 29 "Image_28" of page 2 keeps its lit picture.
        {{29, 1, 28}},
        {{K::Do, "0, 1, 15, 29, 30, 42"},
         {K::Re, "11, 12, 13, 14, 21, 28, 40, 41"},
         {K::Mi, "9, 10, 19, 20, 26, 27, 38, 39"},
         {K::Fa, "7, 8, 18, 25, 36, 37"},
         {K::Sol, "2, 3, 6, 16, 17, 22, 23, 24, 31, 32, 35"},
         {K::La, "4, 5, 33, 34"}},
    });
    // The start delay puts the first note at 0.01 + 0.3 = 0.31 s. The rest at 12 slows the period
    // to 0.6, but the one at 13 sets it back to 0.3, so note 12 alone is held longer.
    all.push_back({
        "Spider",
        Screen::Spider,
        "The Itsy-Bitsy Spider",
        true,
        true,
        "fa fa fa sol la | la la sol fa sol la fa | la | la A# do2 | do2 | A# la A# do2 la | fa | fa sol la | la"
        " | sol fa sol la fa | do do fa fa fa sol la la | la sol fa sol la fa",
        {{0, 21, 0, 0}, {22, 45, 1, 0}},
        {0, 1},
        0.01,
        0.3,
        {{5, 0.4, 0.3},
         {12, 0.6, 0.6},
         {13, 0.4, 0.3},
         {16, 0.4, 0.3},
         {17, 0.4, 0.3},
         {22, 0.6, 0.6},
         {23, 0.4, 0.3},
         {26, 0.4, 0.3},
         {27, 0.4, 0.3},
         {32, 0.4, 0.3},
         {40, 0.4, 0.3}},
        46,
        kPlay,
        kNever,
        {},
        {{K::Do, "32, 33"},
         {K::Fa, "0, 1, 2, 8, 11, 22, 23, 28, 31, 34, 35, 36, 42, 45"},
         {K::Sol, "3, 7, 9, 24, 27, 29, 37, 41, 43"},
         {K::La, "4, 5, 6, 10, 12, 13, 18, 21, 25, 26, 30, 38, 39, 40, 44"},
         {K::Do2, "15, 16, 20"},
         {K::BlackFifth, "14, 17, 19"}},
    });
    // There are 24 notes but the demonstration ends at 25, which gives one empty step after the
    // last note.
    all.push_back({
        "You",
        Screen::You,
        "Who Are You",
        false,
        false,
        "sol mi mi | fa re re | do re mi fa sol sol sol | sol mi mi | fa re re | do mi sol sol do",
        {{0, 12, 0, 0}, {13, 23, 1, 0}},
        {0, 1},
        0,
        0.6,
        alike({3, 6, 13, 16, 19}, 0.6, 0.6),
        25,
        kHear,
        kNever,
        // autoSwitch (13) leaves ball 12 of page 1 as it was.
        {{13, 0, 12}},
        {{K::Sol, "0, 10, 11, 12, 13, 21, 22"},
         {K::Mi, "1, 2, 8, 14, 15, 20"},
         {K::Fa, "3, 9, 16"},
         {K::Re, "4, 5, 7, 17, 18"},
         {K::Do, "6, 19, 23"}},
    });
    // Page 2 is placed by the height of page 1, hence {0, 0}.
    all.push_back({
        "Man",
        Screen::Man,
        "This Old Man",
        false,
        false,
        "sol mi sol | sol mi sol | la sol fa mi re mi fa | mi fa sol do do do do do re mi fa sol"
        " | sol re re fa mi re do",
        {{0, 12, 0, 0}, {13, 31, 1, 0}},
        {0, 0},
        0,
        0.3,
        alike({3, 6, 13, 25}, 0.3, 0.3),
        33,
        kHear,
        kNever,
        {},
        {{K::Sol, "0, 2, 3, 5, 7, 15, 24, 25"},
         {K::Mi, "1, 4, 9, 11, 13, 22, 29"},
         {K::La, "6"},
         {K::Fa, "8, 12, 14, 23, 28"},
         {K::Re, "10, 21, 26, 27, 30"},
         {K::Do, "16, 17, 18, 19, 20, 31"}},
    });
    // Note 25 is the last on page 1, and the early turn there already shows page 2. A span such as
    // 0-6 in the lists includes both ends.
    all.push_back({
        "Bells",
        Screen::Bells,
        "Jingle Bells",
        false,
        false,
        "mi mi mi | mi mi mi | mi sol do re mi | fa fa fa | fa fa mi mi mi mi mi re re mi re sol | mi mi mi"
        " | mi mi mi | mi sol do re mi | fa fa fa | fa fa mi mi mi mi sol sol fa re do",
        {{0, 25, 0, 0}, {26, 50, 1, 0}},
        {0, 0},
        0,
        0.6,
        alike({3, 6, 11, 14, 26, 29, 32, 37, 40}, 0.6, 0.6),
        52,
        kHear,
        25,
        {},
        {{K::Do, "8, 34, 50"},
         {K::Re, "9, 21, 22, 24, 35, 49"},
         {K::Mi, "0-6, 10, 16-20, 23, 26-32, 36, 42-45"},
         {K::Fa, "11-15, 37-41, 48"},
         {K::Sol, "7, 25, 33, 46, 47"}},
    });
    all.push_back({
        "Down",
        Screen::Down,
        "London Bridge Is Falling Down",
        false,
        false,
        "sol la sol fa mi fa sol | re mi fa | mi fa sol | sol la sol fa mi fa sol | re | sol | mi do",
        {{0, 12, 0, 0}, {13, 23, 1, 0}},
        {0, 0},
        0,
        0.6,
        alike({7, 10, 13, 20, 21, 22}, 0.6, 0.6),
        25,
        kHear,
        kNever,
        {},
        {{K::Sol, "0, 2, 6, 12, 13, 15, 19, 21"},
         {K::La, "1, 14"},
         {K::Fa, "3, 5, 9, 11, 16, 18"},
         {K::Mi, "4, 8, 10, 17, 22"},
         {K::Re, "7, 20"},
         {K::Do, "23"}},
    });
    // The offset stays 0 on all three pages, so the ball names run on through the song: note 40 is
    // Image_40 on page 3, not Image_0 as on the third page of Alphabet.
    all.push_back({
        "Farm",
        Screen::Farm,
        "Old Macdonal Had A Farm",
        false,
        false,
        "sol sol sol re mi mi re | si si la la sol | re sol sol sol re mi mi re | si si la la sol | re re sol sol sol"
        " | re re sol sol sol | sol sol sol | sol sol sol | sol sol sol sol | sol sol sol | sol sol sol re mi mi re"
        " | si si la la sol",
        {{0, 19, 0, 0}, {20, 39, 1, 0}, {40, 59, 2, 0}},
        {0, 1, 2},
        0,
        0.6,
        alike({7, 12, 20, 25, 30, 35, 38, 41, 45, 48, 55}, 0.6, 0.6),
        61,
        kHear,
        kNever,
        {},
        {{K::Sol, "0, 1, 2, 11, 13, 14, 15, 24, 27, 28, 29, 32-50, 59"},
         {K::Re, "3, 6, 12, 16, 19, 25, 26, 30, 31, 51, 54"},
         {K::Mi, "4, 5, 17, 18, 52, 53"},
         {K::Si, "7, 8, 20, 21, 55, 56"},
         {K::La, "9, 10, 22, 23, 57, 58"}},
    });
    return all;
}

}  // namespace

// Built on the first call and kept until the program ends, so references to a song stay valid.
const std::vector<Song>& songs() {
    static const std::vector<Song> all = makeSongs();
    return all;
}

// Throws for screens without a song, such as the menu, so a wrong parameter does not go unnoticed.
const Song& song(Screen screen) {
    for (const Song& s : songs()) {
        if (s.screen == screen) return s;
    }
    throw std::logic_error("no such song");
}

// GoogleTest uses this as part of the test's name, so song names must be unique and hold only
// letters, digits or underscores.
std::string songName(const ::testing::TestParamInfo<int>& info) {
    return songs().at(static_cast<std::size_t>(info.param)).name;
}

// Splits the text at white space and drops the bars, so an index counts notes only: in Lamb, note
// 7 is the first "re" after the first bar. A misspelt word throws rather than shifting the notes
// after it.
std::vector<PianoKey> notesOf(const Song& s) {
    std::vector<PianoKey> notes;
    std::istringstream words(s.notes);
    std::string word;
    while (words >> word) {
        if (word == "|") continue;
        auto it = std::find_if(keyFacts().begin(), keyFacts().end(), [&](const KeyFacts& k) { return word == k.word; });
        if (it == keyFacts().end()) throw std::logic_error("unknown key word " + word);
        notes.push_back(it->key);
    }
    return notes;
}

// Reads items such as "0-6, 10" into 0 to 6 and 10. The blank after a comma does no harm because
// atoi skips it, and an empty text gives an empty list.
std::vector<int> parseIndices(const char* text) {
    std::vector<int> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ',')) {
        std::size_t dash = item.find('-');
        int from = std::atoi(item.substr(0, dash).c_str());
        // A single number is treated as a span that starts and ends at itself.
        int to = dash == std::string::npos ? from : std::atoi(item.substr(dash + 1).c_str());
        for (int i = from; i <= to; ++i) out.push_back(i);
    }
    return out;
}

// Pages print counted from one, so page 0 reads "page 1" in failure messages.
std::ostream& operator<<(std::ostream& os, const BallRef& b) { return os << "page " << b.page + 1 << " " << b.name; }

// Both ends of a segment belong to it. The result refers into the song, which must outlive it.
const Segment& segmentOf(const Song& s, int note) {
    for (const Segment& seg : s.score) {
        if (note >= seg.firstNote && note <= seg.lastNote) return seg;
    }
    throw std::logic_error("note outside the score");
}

// In Star, note 30 lies in the segment with offset 28, so it is Image_2 on page 0. Two notes can
// therefore share one ball.
BallRef ballOf(const Song& s, int note) {
    const Segment& seg = segmentOf(s, note);
    return {seg.page, "Image_" + std::to_string(note - seg.ballOffset)};
}

// placedBy has one entry for each page, so its length is the page count.
int pageCount(const Song& s) { return static_cast<int>(s.placedBy.size()); }

// At the early turn the page of the following note is taken: in Bells, note 25 gives page 1
// although its ball is on page 0. The early turn must not be the last note, or segmentOf would
// throw.
int demoPageOf(const Song& s, int note) { return segmentOf(s, note == s.earlyTurnAt ? note + 1 : note).page; }

// A stale ball counts from its fromNote onwards and is not dropped again for later notes.
std::vector<BallRef> staleBalls(const Song& s, int note) {
    std::vector<BallRef> stale;
    for (const StaleBall& b : s.stale) {
        if (note >= b.fromNote) stale.push_back({b.page, "Image_" + std::to_string(b.ball)});
    }
    return stale;
}

// Gives each note's time in seconds from the press on the hear button. A rest adds its pause
// before the note and also sets the period for the notes after it, until the next rest. In Lamb,
// note 6 falls at 4.2 s and note 7, which has a rest, at 4.2 + 0.6 + 0.6 = 5.4 s.
std::vector<double> demoOnsets(const Song& s) {
    const int n = static_cast<int>(notesOf(s).size());
    std::vector<double> onsets;
    double period = s.period;
    // The first note waits one full period after the start delay; it does not sound at once.
    double t = s.startDelay + period;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            auto rest = std::find_if(s.rests.begin(), s.rests.end(), [i](const Rest& r) { return r.index == i; });
            if (rest != s.rests.end()) {
                // Set before the time is advanced, because the step into this note already uses
                // the new period.
                period = rest->period;
                t += rest->pause + period;
            } else {
                t += period;
            }
        }
        onsets.push_back(t);
    }
    return onsets;
}

double demoRebuildAt(const Song& s) {
    std::vector<double> onsets = demoOnsets(s);
    const int n = static_cast<int>(onsets.size());
    // Without an empty step the rebuild falls together with the last note, as in Lamb, with 26
    // notes and an end at 26.
    if (s.demoEnd == n) return onsets.back();
    // One empty step after the last note, at the period of the last phrase.
    double period = s.period;
    // The loop keeps the period of the last rest, so rests must be listed in the order of their
    // notes; without rests the song's own period stands. In You this gives 0.6 * (25 - 24) = 0.6 s
    // after the last note.
    for (const Rest& r : s.rests) period = r.period;
    return onsets.back() + period * (s.demoEnd - n);
}

// --- what a lesson screen shows -------------------------------------------

namespace {

// Takes only direct children that are image views and whose name starts with "Image_", so other
// parts of a page are not mistaken for balls. The page index must exist.
std::vector<engine::ui::ImageView*> ballsOf(const game::LessonLayer* l, int page) {
    std::vector<engine::ui::ImageView*> balls;
    for (engine::Node* child : l->pages[static_cast<std::size_t>(page)]->getChildren()) {
        auto* image = dynamic_cast<engine::ui::ImageView*>(child);
        if (image && image->getName().rfind("Image_", 0) == 0) balls.push_back(image);
    }
    return balls;
}

}  // namespace

// Returns zero-based indices in rising order, so a fresh screen gives {0}.
std::vector<int> shownPages(const game::LessonLayer* l) {
    std::vector<int> shown;
    for (std::size_t p = 0; p < l->pages.size(); ++p) {
        if (l->pages[p]->isVisible()) shown.push_back(static_cast<int>(p));
    }
    return shown;
}

// A ball counts as lit by its picture file alone, whether or not its page is visible.
std::vector<BallRef> litBallsOn(const game::LessonLayer* l, int page) {
    std::vector<BallRef> lit;
    for (engine::ui::ImageView* ball : ballsOf(l, page)) {
        if (ball->getFile() == kBallLit) lit.push_back({page, ball->getName()});
    }
    return lit;
}

std::vector<BallRef> litBalls(const game::LessonLayer* l) {
    std::vector<BallRef> lit;
    for (std::size_t p = 0; p < l->pages.size(); ++p) {
        for (const BallRef& b : litBallsOn(l, static_cast<int>(p))) lit.push_back(b);
    }
    // Sorted so that a comparison does not depend on the order of the children; an expected list
    // with several balls must be sorted the same way.
    std::sort(lit.begin(), lit.end());
    return lit;
}

std::vector<std::string> ballNames(const game::LessonLayer* l, int page) {
    std::vector<std::string> names;
    for (engine::ui::ImageView* ball : ballsOf(l, page)) names.push_back(ball->getName());
    return names;
}

// The replacement text equals no picture file, so a missing ball shows up as a failed comparison
// with a readable message.
std::string ballPicture(const game::LessonLayer* l, const BallRef& b) {
    auto* image =
        dynamic_cast<engine::ui::ImageView*>(l->pages[static_cast<std::size_t>(b.page)]->getChildByName(b.name));
    return image ? image->getFile() : "<no such ball>";
}

std::string keyPicture(const game::LessonLayer* l, PianoKey key) {
    return l->keys[at(key)]->getNormalImage()->getFile();
}

::testing::AssertionResult keysShow(const game::LessonLayer* l, const PianoKey* lit) {
    // Wrong keys are collected instead of stopping at the first, so one failure names them all.
    std::ostringstream wrong;
    for (const KeyFacts& k : keyFacts()) {
        // A null lit means that no key may be lit; otherwise that one key must be lit and the
        // others must not.
        const std::string expected = lit && *lit == k.key ? keyLitPicture(k.key) : keyUnlitPicture(k.key);
        const std::string shown = keyPicture(l, k.key);
        if (shown != expected) wrong << " " << k.word << " shows " << shown << " (expected " << expected << ")";
    }
    if (wrong.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "keys:" << wrong.str();
}

// Takes a copy of what the screen shows, so that looks from two moments can be compared as a
// whole. Hidden pages are included. Balls are written like "0:Image_3=" followed by the picture
// file, in child order.
Look lookOf(const game::LessonLayer* l) {
    Look look;
    look.guidedIndex = l->guidedIndex;
    look.pages = shownPages(l);
    for (std::size_t p = 0; p < l->pages.size(); ++p) {
        for (engine::ui::ImageView* ball : ballsOf(l, static_cast<int>(p))) {
            look.balls.push_back(std::to_string(p) + ":" + ball->getName() + "=" + ball->getFile());
        }
    }
    for (const KeyFacts& k : keyFacts()) look.keys.push_back(keyPicture(l, k.key));
    return look;
}

// --- the fixture -----------------------------------------------------------

engine::MenuItem* LessonTest::button(Button b) {
    // The key menu holds the thirteen keys, then songs, hear and free play.
    engine::Node* menu = lesson()->keys[0]->getParent();
    // Button values count from zero in the order of the menu, so Hear is child 14.
    const std::size_t index = 13 + static_cast<std::size_t>(b);
    // A missing or shorter menu gives null, as does a child that is no menu item.
    if (!menu || menu->getChildren().size() <= index) return nullptr;
    return dynamic_cast<engine::MenuItem*>(menu->getChildren()[index]);
}

// Must start from a fresh screen, since the index reached is compared with count itself. A failed
// ASSERT leaves only this helper; the calling test goes on.
void LessonTest::playGuided(const Song& s, int count) {
    std::vector<PianoKey> notes = notesOf(s);
    for (int i = 0; i < count; ++i) press(notes[static_cast<std::size_t>(i)]);
    ASSERT_EQ(lesson()->guidedIndex, count);
}

// The argument is a position in the sound log, so sounds before it are ignored, and so is the
// button click. The pointers refer to the log's own records; ask again after running more frames
// instead of keeping them.
std::vector<const engine::SoundRecord*> LessonTest::notesSince(std::size_t from) {
    std::vector<const engine::SoundRecord*> notes;
    const auto& log = backend().soundLog();
    for (std::size_t k = from; k < log.size(); ++k) {
        if (log[k].kind == engine::SoundRecord::Kind::Play && log[k].file != kClick) notes.push_back(&log[k]);
    }
    return notes;
}

// The index counts from zero, so index 0 waits for one note. The limit stops a silent
// demonstration from looping for ever; even in Farm, with sixty notes, the last is due at 42.6 s.
void LessonTest::untilNote(std::size_t from, int index) {
    // No song is longer than a minute.
    const double limit = runner().now() + 60.0;
    while (static_cast<int>(notesSince(from).size()) <= index && runner().now() < limit) runner().frame();
    // Demands the exact count, so it also fails if two notes sound within the last frame.
    EXPECT_EQ(static_cast<int>(notesSince(from).size()), index + 1) << "note " << index << " never sounded";
}

// The mark and the time are taken before the press, so no note is missed and the returned time is
// the zero point for demoOnsets.
double LessonTest::demoUntilNote(int index) {
    const std::size_t mark = soundMark();
    const double pressed = runner().now();
    pressHear();
    untilNote(mark, index);
    return pressed;
}

// Describes a newly opened lesson, with neither guided play nor a demonstration begun.
void LessonTest::expectFresh(const Song& s) {
    game::LessonLayer* l = lesson();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->screen(), s.screen);
    EXPECT_EQ(l->guidedIndex, 0);
    EXPECT_EQ(l->demoIndex, 0);
    EXPECT_FALSE(l->demoPlaying);
    EXPECT_EQ(shownPages(l), std::vector<int>{0});
    // The whole list is compared, over all pages, so any further lit ball fails, even on a hidden
    // page.
    EXPECT_EQ(litBalls(l), std::vector<BallRef>{ballOf(s, 0)});
    const PianoKey first = notesOf(s).front();
    EXPECT_TRUE(keysShow(l, &first));
    EXPECT_EQ(button(Button::Hear)->getNormalImage()->getFile(), "button/hear.png");
    for (engine::MenuItem* key : l->keys) EXPECT_TRUE(key->isEnabled());
}

}  // namespace songtest
