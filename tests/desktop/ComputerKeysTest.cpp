// The computer keyboard plays the piano: SDL key events go through SDL's own
// event queue and the SDL backend's input mapping into the real game on the
// headless backend. Keys are told by where they sit (scancodes): the home
// row plays the white keys, the row above the black keys; a key sounds on
// the way down, repeats are ignored, and several keys held sound together.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "engine/backend/sdl/SdlInput.h"
#include "game/keyboard/PlayingKeysHelp.h"
#include "game/screens/CFreePlay.h"
#include "tests/desktop/HeldKeys.h"
#include "tests/game/SongBook.h"

namespace songtest {
namespace {

struct PlayingKey {
    SDL_Scancode scancode;
    PianoKey key;
};

// Which computer key plays which piano key, as the game's help says.
const std::vector<PlayingKey> kPlayingKeys = {
    {SDL_SCANCODE_A, PianoKey::Do},         {SDL_SCANCODE_S, PianoKey::Re},
    {SDL_SCANCODE_D, PianoKey::Mi},         {SDL_SCANCODE_F, PianoKey::Fa},
    {SDL_SCANCODE_G, PianoKey::Sol},        {SDL_SCANCODE_H, PianoKey::La},
    {SDL_SCANCODE_J, PianoKey::Si},         {SDL_SCANCODE_K, PianoKey::Do2},
    {SDL_SCANCODE_W, PianoKey::BlackFirst}, {SDL_SCANCODE_E, PianoKey::BlackSecond},
    {SDL_SCANCODE_T, PianoKey::BlackThird}, {SDL_SCANCODE_Y, PianoKey::BlackFouth},
    {SDL_SCANCODE_U, PianoKey::BlackFifth},
};

// Keys that play nothing: R and I (no black key between mi and fa or si and
// do), and keys off the two rows.
const std::vector<SDL_Scancode> kSilentKeys = {SDL_SCANCODE_R, SDL_SCANCODE_I,     SDL_SCANCODE_Q, SDL_SCANCODE_L,
                                               SDL_SCANCODE_Z, SDL_SCANCODE_SPACE, SDL_SCANCODE_1, SDL_SCANCODE_O};

SDL_Scancode scancodeOf(PianoKey key) {
    for (const PlayingKey& k : kPlayingKeys) {
        if (k.key == key) return k.scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}

class ComputerKeysTest : public LessonTest {
protected:
    ComputerKeysTest() { SDL_InitSubSystem(SDL_INIT_EVENTS); }
    ~ComputerKeysTest() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    void push(Uint32 type, SDL_Scancode scancode, bool repeat = false) {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // Takes every event from SDL's queue through the backend's mapping, as
    // the window's loop does.
    void pump() {
        SDL_Event e;
        engine::InputEvent out;
        while (SDL_PollEvent(&e)) {
            if (input_.translate(e, fit_, out)) engine::deliverEvent(out);
        }
    }
    void down(SDL_Scancode s, bool repeat = false) {
        push(SDL_KEYDOWN, s, repeat);
        pump();
    }
    void up(SDL_Scancode s) {
        push(SDL_KEYUP, s);
        pump();
    }
    void strike(PianoKey key) {
        down(scancodeOf(key));
        up(scancodeOf(key));
    }

    std::set<PianoKey> heldKeys() { return songtest::heldKeys(screen()); }

    engine::SdlInput input_;
    engine::ExactFit fit_;
};

TEST_F(ComputerKeysTest, EachKeySoundsItsNoteOnTheWayDownAndShowsItHeld) {
    open(Screen::FreePlay);
    for (const PlayingKey& k : kPlayingKeys) {
        SCOPED_TRACE(facts(k.key).word);
        const std::size_t mark = soundMark();
        down(k.scancode);
        // No frame has run: the note is asked for when the key goes down.
        EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(k.key).sound});
        EXPECT_FLOAT_EQ(backend().soundLog().back().gain, 1.0f) << "the computer keyboard plays at full strength";
        runner().frame();
        EXPECT_EQ(heldKeys(), std::set<PianoKey>{k.key});
        // Held, the key repeats in SDL: a piano key sounds once.
        for (int r = 0; r < 5; ++r) down(k.scancode, true);
        runner().frame();
        EXPECT_EQ(playedSince(mark).size(), 1u);
        up(k.scancode);
        runner().frame();
        EXPECT_TRUE(heldKeys().empty());
        EXPECT_EQ(playedSince(mark).size(), 1u) << "nothing sounds on the way up";
    }
}

TEST_F(ComputerKeysTest, KeysOffTheTwoRowsPlayNothing) {
    open(Screen::FreePlay);
    const std::size_t mark = soundMark();
    for (SDL_Scancode s : kSilentKeys) {
        down(s);
        runner().frame();
        EXPECT_TRUE(heldKeys().empty()) << SDL_GetScancodeName(s);
        up(s);
    }
    EXPECT_TRUE(playedSince(mark).empty());
    EXPECT_TRUE(on(Screen::FreePlay));
}

TEST_F(ComputerKeysTest, KeysHeldTogetherSoundAsAChord) {
    open(Screen::FreePlay);
    const std::size_t mark = soundMark();
    // Do, mi and sol go down in one go, before the game looks at the queue.
    push(SDL_KEYDOWN, SDL_SCANCODE_A);
    push(SDL_KEYDOWN, SDL_SCANCODE_D);
    push(SDL_KEYDOWN, SDL_SCANCODE_G);
    pump();
    runner().frame();
    EXPECT_EQ(playedSince(mark), (std::vector<std::string>{facts(PianoKey::Do).sound, facts(PianoKey::Mi).sound,
                                                           facts(PianoKey::Sol).sound}));
    EXPECT_EQ(heldKeys(), (std::set<PianoKey>{PianoKey::Do, PianoKey::Mi, PianoKey::Sol}));
    // A black key joins the chord while the others are held.
    down(SDL_SCANCODE_T);
    runner().frame();
    EXPECT_EQ(heldKeys(), (std::set<PianoKey>{PianoKey::Do, PianoKey::Mi, PianoKey::Sol, PianoKey::BlackThird}));
    up(SDL_SCANCODE_D);
    runner().frame();
    EXPECT_EQ(heldKeys(), (std::set<PianoKey>{PianoKey::Do, PianoKey::Sol, PianoKey::BlackThird}));
    up(SDL_SCANCODE_A);
    up(SDL_SCANCODE_G);
    up(SDL_SCANCODE_T);
    runner().frame();
    EXPECT_TRUE(heldKeys().empty());
    EXPECT_EQ(playedSince(mark).size(), 4u);
}

TEST_F(ComputerKeysTest, TheBackKeyKeepsItsMeaning) {
    open(Screen::FreePlay);
    down(SDL_SCANCODE_ESCAPE);
    up(SDL_SCANCODE_ESCAPE);
    settle();
    EXPECT_TRUE(on(Screen::Menu));
}

TEST_F(ComputerKeysTest, TheLitKeyMovesTheLessonOnAndOtherKeysOnlySound) {
    const Song& lamb = song(Screen::Lamb);
    const std::vector<PianoKey> notes = notesOf(lamb);
    open(Screen::Lamb);
    game::LessonLayer* l = lesson();
    ASSERT_NE(l, nullptr);
    // A key the song does not want now: it sounds and changes nothing.
    const Look before = lookOf(l);
    std::size_t mark = soundMark();
    strike(PianoKey::BlackFifth);
    runner().frame();
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(PianoKey::BlackFifth).sound});
    EXPECT_EQ(lookOf(l), before);
    // The lit key moves the lesson on by one note, like a touch on it.
    mark = soundMark();
    down(scancodeOf(notes[0]));
    EXPECT_EQ(l->guidedIndex, 1);
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(notes[0]).sound});
    EXPECT_TRUE(keysShow(l, &notes[1]));
    up(scancodeOf(notes[0]));
    runner().frame();
    EXPECT_EQ(l->guidedIndex, 1);
}

TEST_F(ComputerKeysTest, DuringTheDemonstrationKeysDoNothing) {
    open(Screen::Lamb);
    game::LessonLayer* l = lesson();
    ASSERT_NE(l, nullptr);
    pressHear();
    runner().advance(0.2);
    ASSERT_TRUE(l->demoPlaying);
    const std::size_t mark = soundMark();
    for (const PlayingKey& k : kPlayingKeys) down(k.scancode);
    runner().frame();
    EXPECT_TRUE(heldKeys().empty()) << "a locked key shows no held picture";
    for (const PlayingKey& k : kPlayingKeys) up(k.scancode);
    EXPECT_TRUE(playedSince(mark).empty());
    EXPECT_EQ(l->guidedIndex, 0);
}

// The help names, under each key's letter, the note it plays.
TEST(PlayingKeysHelp, EachKeysLetterStandsOverItsNote) {
    struct Shown {
        const char* letter;
        const char* note;
    };
    const Shown kShown[] = {
        {"A", "do"},  {"S", "re"},  {"D", "mi"},  {"F", "fa"},  {"G", "sol"},  {"H", "la"},  {"J", "si"},
        {"K", "do'"}, {"W", "do#"}, {"E", "re#"}, {"T", "fa#"}, {"Y", "sol#"}, {"U", "la#"},
    };
    std::vector<std::string> lines;
    std::istringstream text(game::playingKeysHelp());
    for (std::string line; std::getline(text, line);) lines.push_back(" " + line + " ");
    for (const Shown& k : kShown) {
        SCOPED_TRACE(k.letter);
        const std::string letter = std::string(" ") + k.letter + " ", note = std::string(" ") + k.note + " ";
        bool found = false;
        for (std::size_t i = 0; i + 1 < lines.size() && !found; ++i) {
            const std::size_t at = lines[i].find(letter);
            found = at != std::string::npos && lines[i + 1].compare(at, note.size(), note) == 0;
        }
        EXPECT_TRUE(found) << game::playingKeysHelp();
    }
    EXPECT_NE(game::playingKeysHelp().find("R and I play nothing"), std::string::npos);
    EXPECT_NE(game::playingKeysHelp().find("middle C"), std::string::npos);
    EXPECT_NE(game::playingKeysHelp().find("MELKEY_MIDI"), std::string::npos);
}

class ComputerKeysSongTest : public ComputerKeysTest, public ::testing::WithParamInterface<int> {};

TEST_P(ComputerKeysSongTest, TheWholeSongPlaysToTheSongFinishedScreen) {
    const Song& s = songs()[static_cast<std::size_t>(GetParam())];
    const std::vector<PianoKey> notes = notesOf(s);
    open(s.screen);
    ASSERT_NE(lesson(), nullptr);
    std::vector<std::string> expected;
    const std::size_t mark = soundMark();
    for (PianoKey key : notes) {
        ASSERT_NE(lesson(), nullptr) << "the lesson ended early";
        strike(key);
        expected.push_back(facts(key).sound);
        runner().frame();
    }
    EXPECT_EQ(playedSince(mark), expected);
    settle();
    EXPECT_TRUE(on(Screen::Another));
}

INSTANTIATE_TEST_SUITE_P(Songs, ComputerKeysSongTest, ::testing::Range(0, 10), songName);

}  // namespace
}  // namespace songtest
