// MIDI keyboards play the game: a JACK server of the test's own (dummy
// backend), the game's MIDI watcher over RtMidi, and a virtual keyboard the
// test plugs in through RtMidi's JACK API once the game runs. Notes reach
// the real game on the headless backend through the note queue, as they
// reach the window's loop.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>

#include "engine/input/MidiInput.h"
#include "engine/input/NoteQueue.h"
#include "tests/desktop/HeldKeys.h"
#include "tests/desktop/JackServer.h"
#include "tests/desktop/MidiKeys.h"
#include "tests/game/SongBook.h"

namespace songtest {
namespace {

constexpr const char* kKeyboardClient = "Test keyboard";
constexpr const char* kKeyboardPort = "keys";
// Generous: a slow or loaded machine still gets there. How fast it really
// is, is measured in bench/.
constexpr double kPatience = 10.0;

using Bytes = std::vector<unsigned char>;
Bytes noteOn(int midi, int velocity = 100) {
    return {0x90, static_cast<unsigned char>(midi), static_cast<unsigned char>(velocity)};
}
Bytes noteOff(int midi) { return {0x80, static_cast<unsigned char>(midi), 0}; }

// One JACK server for the whole run: JACK allows only a few on a machine.
class JackEnvironment : public ::testing::Environment {
public:
    void SetUp() override { server = std::make_unique<desktoptest::JackServer>(); }
    void TearDown() override { server.reset(); }
    static inline std::unique_ptr<desktoptest::JackServer> server;
};
const auto* const kJack = ::testing::AddGlobalTestEnvironment(new JackEnvironment);

class MidiKeyboardTest : public LessonTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(JackEnvironment::server && JackEnvironment::server->running())
            << (JackEnvironment::server ? JackEnvironment::server->why() : "");
        // The game is running; its MIDI watcher starts as the game does.
        midi_ = std::make_unique<engine::MidiInput>(notes_);
    }
    void TearDown() override {
        keyboard_.reset();
        midi_.reset();
    }

    // Plugs the virtual keyboard in and waits until the game has opened it.
    void plugIn() {
        const int changes = ++changesSeen_;
        keyboard_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, kKeyboardClient);
        keyboard_->openVirtualPort(kKeyboardPort);
        ASSERT_TRUE(midi_->waitForChanges(changes, kPatience)) << "the keyboard was not found";
        ASSERT_EQ(midi_->openPorts().size(), 1u);
    }
    void unplug() {
        const int changes = ++changesSeen_;
        keyboard_.reset();
        ASSERT_TRUE(midi_->waitForChanges(changes, kPatience)) << "the keyboard's going was not seen";
        EXPECT_TRUE(midi_->openPorts().empty());
    }
    void send(const Bytes& bytes) {
        Bytes copy = bytes;
        keyboard_->sendMessage(&copy);
    }
    // Delivers notes as they arrive until `count` have come (or the time is
    // up); gives how many came.
    std::size_t take(std::size_t count, double seconds = kPatience) {
        std::size_t got = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (got < count && std::chrono::steady_clock::now() < giveUp) {
            if (notes_.waitForNotes(0.05)) got += runner().takeNotes(notes_);
        }
        return got;
    }
    void play(const Bytes& bytes, std::size_t notes) {
        send(bytes);
        std::size_t got = take(notes, kPatience / 4);
        if (got == 0) {
            // On a loaded machine JACK drops what a client sent in a cycle
            // it missed; a keyboard's message that never came is sent again.
            std::printf("nothing of a message came in %.1f s: sent again\n", kPatience / 4);
            send(bytes);
            got = take(notes);
        }
        EXPECT_EQ(got, notes);
    }
    void strike(PianoKey key, int velocity = 100) {
        play(noteOn(midiOf(key), velocity), 1);
        play(noteOff(midiOf(key)), 1);
    }
    std::set<PianoKey> heldKeys() { return songtest::heldKeys(screen()); }
    std::string portName() const { return std::string(kKeyboardClient) + ":" + kKeyboardPort; }

    engine::NoteQueue notes_;
    std::unique_ptr<engine::MidiInput> midi_;
    std::unique_ptr<RtMidiOut> keyboard_;
    int changesSeen_ = 0;
};

TEST_F(MidiKeyboardTest, AKeyboardPluggedInWhileTheGameRunsPlaysAChordOnTheFreePiano) {
    open(Screen::FreePlay);
    plugIn();
    EXPECT_EQ(midi_->systemName(), "JACK") << "a running JACK server is the MIDI system";
    EXPECT_EQ(log_.count("MIDI keyboard connected: " + portName()), 1);
    const std::size_t mark = soundMark();
    // Do, mi and sol struck together, softly to firmly.
    send(noteOn(60, 40));
    send(noteOn(64, 80));
    send(noteOn(67, 127));
    ASSERT_EQ(take(3), 3u);
    runner().frame();
    EXPECT_EQ(playedSince(mark), (std::vector<std::string>{facts(PianoKey::Do).sound, facts(PianoKey::Mi).sound,
                                                           facts(PianoKey::Sol).sound}));
    EXPECT_EQ(heldKeys(), (std::set<PianoKey>{PianoKey::Do, PianoKey::Mi, PianoKey::Sol}));
    // The velocity is the note's gain: 40/127, 80/127, full.
    const auto& sounds = backend().soundLog();
    ASSERT_GE(sounds.size(), 3u);
    EXPECT_NEAR(sounds[sounds.size() - 3].gain, 40.0f / 127, 1e-3f);
    EXPECT_NEAR(sounds[sounds.size() - 2].gain, 80.0f / 127, 1e-3f);
    EXPECT_NEAR(sounds[sounds.size() - 1].gain, 1.0f, 1e-3f);
    // Released under running status, with zero velocities.
    play({0x90, 64, 0, 60, 0}, 2);
    runner().frame();
    EXPECT_EQ(heldKeys(), std::set<PianoKey>{PianoKey::Sol});
    play(noteOff(67), 1);
    runner().frame();
    EXPECT_TRUE(heldKeys().empty());
    EXPECT_EQ(playedSince(mark).size(), 3u) << "nothing sounds on the way up";
}

TEST_F(MidiKeyboardTest, EveryKeyOfALongKeyboardPlaysItsFoldedNote) {
    open(Screen::FreePlay);
    plugIn();
    struct Folded {
        int midi;
        PianoKey key;
    };
    // Below middle C up into the octave, above the upper do down into it.
    const Folded kFolded[] = {
        {48, PianoKey::Do},         {36, PianoKey::Do},  {59, PianoKey::Si},
        {58, PianoKey::BlackFifth}, {84, PianoKey::Do2}, {73, PianoKey::BlackFirst},
        {83, PianoKey::Si},         {21, PianoKey::La},  {108, PianoKey::Do2},
    };
    for (const MidiKey& k : kMidiKeys) {
        const std::size_t mark = soundMark();
        play(noteOn(k.midi), 1);
        play(noteOff(k.midi), 1);
        EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(k.key).sound}) << "MIDI note " << k.midi;
    }
    for (const Folded& f : kFolded) {
        const std::size_t mark = soundMark();
        play(noteOn(f.midi), 1);
        runner().frame();
        EXPECT_EQ(heldKeys(), std::set<PianoKey>{f.key}) << "MIDI note " << f.midi;
        play(noteOff(f.midi), 1);
        EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(f.key).sound}) << "MIDI note " << f.midi;
    }
}

TEST_F(MidiKeyboardTest, PulledOutItLetsItsKeysGoAndPluggedInAgainItPlays) {
    open(Screen::FreePlay);
    plugIn();
    play(noteOn(62), 1);
    runner().frame();
    EXPECT_EQ(heldKeys(), std::set<PianoKey>{PianoKey::Re});
    unplug();
    EXPECT_EQ(log_.count("MIDI keyboard disconnected: " + portName()), 1);
    // The key held when the keyboard went comes up.
    EXPECT_EQ(take(1), 1u);
    runner().frame();
    EXPECT_TRUE(heldKeys().empty());
    plugIn();
    EXPECT_EQ(log_.count("MIDI keyboard connected: " + portName()), 2);
    const std::size_t mark = soundMark();
    strike(PianoKey::Fa);
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(PianoKey::Fa).sound});
    unplug();
    EXPECT_EQ(log_.count("MIDI keyboard disconnected: " + portName()), 2);
    EXPECT_TRUE(on(Screen::FreePlay));
}

// Stops the run's JACK server: run on its own (ctest runs it in a process
// of its own).
TEST_F(MidiKeyboardTest, WhenTheJackServerGoesItsKeyboardsGoAndTheGameGoesOn) {
    if (::testing::GTEST_FLAG(filter).find("WhenTheJackServerGoes") == std::string::npos) {
        GTEST_SKIP() << "stops the run's JACK server: run alone, --gtest_filter=*WhenTheJackServerGoes*";
    }
    open(Screen::FreePlay);
    plugIn();
    play(noteOn(65), 1);
    runner().frame();
    EXPECT_EQ(heldKeys(), std::set<PianoKey>{PianoKey::Fa});
    const int changes = ++changesSeen_;
    JackEnvironment::server.reset();
    ASSERT_TRUE(midi_->waitForChanges(changes, kPatience)) << "the server's going was not seen";
    EXPECT_EQ(log_.count("the JACK server went away"), 1);
    EXPECT_EQ(log_.count("MIDI keyboard disconnected: " + portName()), 1);
    EXPECT_TRUE(midi_->openPorts().empty());
    // The key held when its keyboard went comes up, and the screen's own
    // keys still play.
    EXPECT_EQ(take(1), 1u);
    runner().frame();
    EXPECT_TRUE(heldKeys().empty());
    keyboard_.reset();
    midi_.reset();
    const std::size_t mark = soundMark();
    tapNode(keysOnScreen(screen()).at(at(PianoKey::Sol)));
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(PianoKey::Sol).sound});
}

TEST_F(MidiKeyboardTest, GarbageIsIgnoredAndLoggedOnceAndTheKeyboardStillPlays) {
    open(Screen::FreePlay);
    plugIn();
    struct Garbage {
        const char* what;
        Bytes bytes;
    };
    const Garbage kGarbage[] = {
        {"data bytes with no status", {60, 100, 62}},
        {"a note-on cut short", {0x90, 60}},
        {"a note cut short by another status", {0x90, 0x80, 60}},
        {"undefined statuses", {0xF4, 0xF5, 0xFD}},
        {"system exclusive", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
        {"system exclusive in two parts, the first", {0xF0, 0x43, 0x10, 0x4C}},
        {"system exclusive in two parts, the second", {0x00, 0x00, 0x7E, 0x00, 0xF7}},
        {"controllers, programs and bends", {0xB0, 7, 100, 0xC0, 3, 0xE0, 0, 64, 0xD0, 20}},
        {"clock and active sensing", {0xF8, 0xFE, 0xF8}},
    };
    const std::size_t mark = soundMark();
    std::size_t good = 0;
    for (const Garbage& g : kGarbage) {
        SCOPED_TRACE(g.what);
        send(g.bytes);
        // RtMidi holds what follows an unended system exclusive back until
        // its end comes.
        if (g.bytes.front() == 0xF0 && g.bytes.back() != 0xF7) continue;
        ++good;
        // A good note after it is read as it should be.
        play(noteOn(69), 1);
        play(noteOff(69), 1);
        runner().frame();
        EXPECT_TRUE(heldKeys().empty());
    }
    EXPECT_EQ(playedSince(mark), std::vector<std::string>(good, facts(PianoKey::La).sound));
    // A note-on under running status that carries over two messages.
    play({0x90, 65, 90, 67}, 1);
    play({90}, 1);
    play({0x80, 65, 0, 67, 0}, 2);
    // Logged once for the device however much of it came, on the watcher's
    // next look.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(log_.count("cannot be read"), 1);
    EXPECT_TRUE(on(Screen::FreePlay));
}

TEST_F(MidiKeyboardTest, AFloodOfNotesIsSurvivedAndNoKeyStaysHeld) {
    open(Screen::FreePlay);
    plugIn();
    // Thousands of notes while the game takes none: more than it keeps.
    for (int round = 0; round < 40; ++round) {
        for (int n = 0; n < 128; ++n) send(noteOn(n, 1 + (n * 7) % 127));
        for (int n = 0; n < 128; ++n) send(noteOff(n));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    while (notes_.waitForNotes(0.3)) runner().takeNotes(notes_);
    runner().frame();
    EXPECT_TRUE(heldKeys().empty());
    EXPECT_LE(log_.count("more notes than can be played"), 1);
    // It still plays as it should.
    const std::size_t mark = soundMark();
    strike(PianoKey::Mi);
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(PianoKey::Mi).sound});
}

TEST_F(MidiKeyboardTest, ALessonTakesTheLitKeyAndTheDemonstrationLocksTheKeys) {
    const Song& lamb = song(Screen::Lamb);
    const std::vector<PianoKey> notes = notesOf(lamb);
    open(Screen::Lamb);
    plugIn();
    game::LessonLayer* l = lesson();
    ASSERT_NE(l, nullptr);
    const Look before = lookOf(l);
    std::size_t mark = soundMark();
    strike(PianoKey::BlackFifth);
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(PianoKey::BlackFifth).sound});
    EXPECT_EQ(lookOf(l), before) << "a key the song does not want now only sounds";
    play(noteOn(midiOf(notes[0])), 1);
    EXPECT_EQ(l->guidedIndex, 1) << "the lit key moves the lesson on as it goes down";
    play(noteOff(midiOf(notes[0])), 1);
    pressHear();
    runner().advance(0.2);
    ASSERT_TRUE(l->demoPlaying);
    mark = soundMark();
    // No frame runs while the chord comes in: nothing the demonstration
    // plays can sound in between.
    play({0x90, 60, 100, 62, 100, 64, 100}, 3);
    EXPECT_TRUE(playedSince(mark).empty()) << "the demonstration plays alone";
    runner().frame();
    EXPECT_TRUE(heldKeys().empty()) << "a locked key shows no held picture";
    play({0x80, 60, 0, 62, 0, 64, 0}, 3);
    EXPECT_EQ(l->guidedIndex, 1);
}

class MidiSongTest : public MidiKeyboardTest, public ::testing::WithParamInterface<int> {};

TEST_P(MidiSongTest, TheWholeSongPlaysToTheSongFinishedScreen) {
    const Song& s = songs()[static_cast<std::size_t>(GetParam())];
    const std::vector<PianoKey> notes = notesOf(s);
    open(s.screen);
    plugIn();
    ASSERT_NE(lesson(), nullptr);
    std::vector<std::string> expected;
    const std::size_t mark = soundMark();
    for (PianoKey key : notes) {
        ASSERT_NE(lesson(), nullptr) << "the lesson ended early";
        strike(key, 90);
        expected.push_back(facts(key).sound);
        runner().frame();
    }
    EXPECT_EQ(playedSince(mark), expected);
    settle();
    EXPECT_TRUE(on(Screen::Another));
}

INSTANTIATE_TEST_SUITE_P(Songs, MidiSongTest, ::testing::Range(0, kSongCount), songName);

}  // namespace
}  // namespace songtest
