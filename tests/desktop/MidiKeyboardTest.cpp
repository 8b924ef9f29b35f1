// MIDI keyboards play the game: a JACK server of the test's own (dummy
// backend), the game's MIDI watcher, and a keyboard the test plugs in
// through JACK's own API once the game runs. Notes reach the real game on
// the headless backend through the note queue, as they reach the window's
// loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>

#include "engine/backend/midi/MidiInput.h"
#include "engine/input/NoteQueue.h"
#include "tests/desktop/CallbackCounts.h"
#include "tests/desktop/HeldKeys.h"
#include "tests/desktop/MidiKeys.h"
#include "tests/game/SongBook.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackServer.h"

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

    // Plugs the keyboard in and waits until the game has opened its ports.
    void plugIn(const std::vector<std::string>& ports = {kKeyboardPort}) {
        changesSeen_ += static_cast<int>(ports.size());
        keyboard_ = std::make_unique<desktoptest::JackKeyboard>(kKeyboardClient, ports);
        ASSERT_TRUE(keyboard_->ok()) << "the test's keyboard cannot be made: " << keyboard_->why();
        if (!midi_->waitForChanges(changesSeen_, kPatience)) {
            // What the game said of its ports tells why.
            for (const auto& line : log_.lines()) std::printf("logged: %s\n", line.text.c_str());
            FAIL() << "the keyboard was not found";
        }
        ASSERT_EQ(midi_->openPorts().size(), ports.size());
    }
    void unplug() {
        const int changes = ++changesSeen_;
        keyboard_.reset();
        ASSERT_TRUE(midi_->waitForChanges(changes, kPatience)) << "the keyboard's going was not seen";
        EXPECT_TRUE(midi_->openPorts().empty());
    }
    void send(const Bytes& bytes) { keyboard_->send(bytes); }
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
    std::unique_ptr<desktoptest::JackKeyboard> keyboard_;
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
    // The velocity sets the note's gain along the README's curve: 40 is
    // 7.155 dB down, 80 2.862 dB down, 127 full.
    const auto& sounds = backend().soundLog();
    ASSERT_GE(sounds.size(), 3u);
    EXPECT_NEAR(sounds[sounds.size() - 3].gain, 0.4388f, 1e-3f);
    EXPECT_NEAR(sounds[sounds.size() - 2].gain, 0.7193f, 1e-3f);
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

// Stops the run's JACK server and starts another: run on its own (ctest
// runs it in a process of its own).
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
    std::size_t mark = soundMark();
    tapNode(keysOnScreen(screen()).at(at(PianoKey::Sol)));
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(PianoKey::Sol).sound});
    // A JACK server starts again: the same game finds it and its keyboard
    // plays, with no restart.
    JackEnvironment::server = std::make_unique<desktoptest::JackServer>();
    ASSERT_TRUE(JackEnvironment::server->running()) << JackEnvironment::server->why();
    plugIn();
    EXPECT_EQ(midi_->systemName(), "JACK");
    EXPECT_EQ(log_.count("MIDI keyboard connected: " + portName()), 2);
    mark = soundMark();
    strike(PianoKey::La);
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(PianoKey::La).sound});
}

// What a keyboard sends before its notes: a system exclusive message (a
// dump, a greeting) that may never end, come in pieces, or go on for
// megabytes. Any status but a real-time one ends it, so the note after it
// plays at once.
TEST_F(MidiKeyboardTest, ASystemExclusiveThatNeverEndsDoesNotHoldTheNotesBack) {
    open(Screen::FreePlay);
    plugIn();
    Bytes flood = {0xF0, 0x7D};
    // Half a megabyte of data bytes, and no end.
    for (int i = 0; i < 512 * 1024; ++i) flood.push_back(static_cast<unsigned char>(i % 0x80));
    struct Case {
        const char* what;
        std::vector<Bytes> periods;  // each piece in a JACK period of its own
        PianoKey key;                // the key the note at the end plays
    };
    const Case kCases[] = {
        {"unended, the note in the same event", {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x90, 60, 100}}, PianoKey::Do},
        {"unended, the note in the next event", {{0xF0, 0x43, 0x10, 0x4C, 0x00}, noteOn(62)}, PianoKey::Re},
        {"unended over three periods, then the note",
         {{0xF0, 0x43}, {0x10, 0x4C}, {0x00, 0x00, 0x7E}, noteOn(64)},
         PianoKey::Mi},
        {"ended in the third of three periods, then the note",
         {{0xF0, 0x43, 0x10}, {0x4C, 0x00, 0x00}, {0x7E, 0x00, 0xF7}, noteOn(65)},
         PianoKey::Fa},
        {"clock bytes inside it do not end it", {{0xF0, 0x43, 0xF8, 0x10, 0xF8}, noteOn(67)}, PianoKey::Sol},
        {"half a megabyte of it, unended, then the note", {}, PianoKey::La},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::size_t mark = soundMark();
        if (c.periods.empty()) {
            // The flood in JACK-sized events, then the note.
            for (std::size_t at = 0; at < flood.size(); at += 256) {
                keyboard_->send(Bytes(flood.begin() + static_cast<std::ptrdiff_t>(at),
                                      flood.begin() + static_cast<std::ptrdiff_t>(std::min(at + 256, flood.size()))));
            }
            ASSERT_TRUE(keyboard_->waitSent(60)) << "the flood did not go out";
            send(noteOn(midiOf(c.key)));
        } else {
            keyboard_->sendOverPeriods(c.periods);
        }
        EXPECT_EQ(take(1), 1u) << "the note after it did not come";
        runner().frame();
        EXPECT_EQ(heldKeys(), std::set<PianoKey>{c.key});
        play(noteOff(midiOf(c.key)), 1);
        EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(c.key).sound});
    }
    EXPECT_TRUE(on(Screen::FreePlay));
}

TEST_F(MidiKeyboardTest, TheDeviceCallbacksNeitherAllocateNorLock) {
    open(Screen::FreePlay);
    plugIn();
    const long allocations = desktoptest::callbackAllocations();
    const long locks = desktoptest::callbackLocks();
    // Notes, a chord under running status, a system exclusive in pieces and
    // a flood: every path through the reader and the ring.
    strike(PianoKey::Do);
    play({0x90, 60, 100, 64, 100, 67, 100}, 3);
    play({0x80, 60, 0, 64, 0, 67, 0}, 3);
    keyboard_->sendOverPeriods({{0xF0, 0x43, 0x10}, {0x4C, 0x00}, noteOn(62)});
    EXPECT_EQ(take(1), 1u);
    play(noteOff(62), 1);
    for (int n = 0; n < 128; ++n) send(noteOn(n, 1 + n % 127));
    for (int n = 0; n < 128; ++n) send(noteOff(n));
    ASSERT_TRUE(keyboard_->waitSent(kPatience));
    while (notes_.waitForNotes(0.3)) runner().takeNotes(notes_);
    EXPECT_EQ(desktoptest::callbackAllocations() - allocations, 0) << "allocations in a device callback";
    EXPECT_EQ(desktoptest::callbackLocks() - locks, 0) << "locks taken in a device callback";
}

// A client's ports show before the client is active (a bridge or a
// keyboard's own program registers them first), and JACK connects only an
// active client's ports: the refused connection is tried again.
TEST_F(MidiKeyboardTest, AKeyboardWhosePortsShowBeforeItIsActivePlaysOnceItIs) {
    open(Screen::FreePlay);
    keyboard_ =
        std::make_unique<desktoptest::JackKeyboard>(kKeyboardClient, std::vector<std::string>{kKeyboardPort}, false);
    ASSERT_TRUE(keyboard_->ok()) << "the test's keyboard cannot be made: " << keyboard_->why();
    // The watcher tries at once (the port's registration) and on its next
    // regular look.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(midi_->openPorts().empty());
    EXPECT_EQ(log_.count("JACK refused the connection"), 1) << "the inactive keyboard's port was not refused once";
    ASSERT_TRUE(keyboard_->activate()) << keyboard_->why();
    ASSERT_TRUE(midi_->waitForChanges(++changesSeen_, kPatience)) << "the keyboard was not found once active";
    EXPECT_EQ(midi_->openPorts(), std::vector<std::string>{portName()});
    EXPECT_EQ(log_.count("JACK refused the connection"), 1) << "a refusal is logged once";
    const std::size_t mark = soundMark();
    strike(PianoKey::Sol);
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(PianoKey::Sol).sound});
}

// Where the game can be woken from JACK's own thread (the window's own wait),
// a note goes from JACK's callback to the game with no other thread on its
// way; where it cannot, the watcher wakes the game.
TEST_F(MidiKeyboardTest, ANoteWakesTheGameFromJacksThreadWhereTheGamesWakeAllows) {
    open(Screen::FreePlay);
    plugIn();
    // Outlives the test: a callback in flight may still call it.
    static struct Answer {
        std::atomic<int> calls{0};
        std::atomic<bool> woke{true};
    } answer;
    answer.calls = 0;
    answer.woke = true;
    std::atomic<int> ordinary{0};
    notes_.setWake([&] { ++ordinary; });
    notes_.setDeviceWake(
        [](void* a) {
            auto* x = static_cast<Answer*>(a);
            ++x->calls;
            return x->woke.load();
        },
        &answer);
    const std::size_t mark = soundMark();
    send(noteOn(midiOf(PianoKey::Mi)));
    EXPECT_EQ(take(1), 1u);
    EXPECT_GE(answer.calls.load(), 1) << "JACK's callback did not wake the game itself";
    EXPECT_EQ(ordinary.load(), 0) << "the watcher woke the game as well";
    answer.woke = false;
    send(noteOff(midiOf(PianoKey::Mi)));
    EXPECT_EQ(take(1), 1u);
    EXPECT_GE(ordinary.load(), 1) << "a wake that could not was not made up by the watcher";
    notes_.setDeviceWake(nullptr, nullptr);
    notes_.setWake(nullptr);
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(PianoKey::Mi).sound});
}

TEST_F(MidiKeyboardTest, EachNoteCarriesWhenItArrivedOnTheQueuesClock) {
    open(Screen::FreePlay);
    plugIn();
    const auto start = std::chrono::steady_clock::now();
    // A clock as a backend's: seconds since some start, never 0 here.
    notes_.setClock(
        [start] { return 1.0 + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); });
    // The stamp comes from JACK's period, converted to the queue's clock:
    // it lies between the send and the take, give or take a period or two.
    constexpr double kPeriods = 0.05;
    for (int k = 0; k < 5; ++k) {
        const double sent = notes_.now();
        send(noteOn(60 + k));
        ASSERT_TRUE(notes_.waitForNotes(kPatience));
        engine::InputEvent e;
        ASSERT_TRUE(notes_.pop(e));
        const double taken = notes_.now();
        EXPECT_EQ(e.kind, engine::InputEvent::Kind::NoteDown);
        EXPECT_GT(e.arrival, 0.0) << "a note from a keyboard carries its arrival";
        EXPECT_GE(e.arrival, sent - kPeriods);
        EXPECT_LE(e.arrival, taken + kPeriods);
        EXPECT_DOUBLE_EQ(notes_.lastArrival(), e.arrival);
        send(noteOff(60 + k));
        ASSERT_TRUE(notes_.waitForNotes(kPatience));
        ASSERT_TRUE(notes_.pop(e));
    }
    notes_.setClock(nullptr);
}

TEST_F(MidiKeyboardTest, PortNamesAreWrittenOutInTheLogAndCannotStartALineOfTheirOwn) {
    open(Screen::FreePlay);
    plugIn({"keys\nMIDI keyboard connected: ghost\t"});
    EXPECT_EQ(log_.count("MIDI keyboard connected: " + std::string(kKeyboardClient) +
                         ":keys\\nMIDI keyboard connected: ghost\\t (JACK)"),
              1);
    for (const auto& line : log_.lines()) {
        EXPECT_EQ(line.text.find_first_of("\n\t"), std::string::npos) << line.text;
    }
    strike(PianoKey::Si);
}

// More ports than the game keeps open, on one keyboard client: each beyond
// the most is refused with one line however often the ports are looked at,
// and every open one plays.
TEST_F(MidiKeyboardTest, HundredsOfPortsOpenOnOneClientAndEachRefusedOneIsLoggedOnce) {
    open(Screen::FreePlay);
    constexpr std::size_t kExtra = 3;
    std::vector<std::string> ports;
    for (std::size_t i = 0; i < engine::MidiInput::kMaxJackPorts + kExtra; ++i)
        ports.push_back("k" + std::to_string(i));
    changesSeen_ += static_cast<int>(engine::MidiInput::kMaxJackPorts);
    keyboard_ = std::make_unique<desktoptest::JackKeyboard>(kKeyboardClient, ports);
    ASSERT_TRUE(keyboard_->ok()) << "the test's keyboard cannot be made: " << keyboard_->why();
    ASSERT_TRUE(midi_->waitForChanges(changesSeen_, 6 * kPatience)) << "the ports were not all opened";
    EXPECT_EQ(midi_->openPorts().size(), engine::MidiInput::kMaxJackPorts);
    // Several more looks at the ports (each registration is one).
    desktoptest::JackKeyboard other("Another keyboard", {"a", "b", "c"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(log_.count("cannot be opened: more than"), static_cast<int>(kExtra + 3));
    EXPECT_EQ(log_.count("JACK refused"), 0);
    // The first and the last port open play.
    for (std::size_t port : {std::size_t{0}, engine::MidiInput::kMaxJackPorts - 1}) {
        SCOPED_TRACE(port);
        const std::size_t mark = soundMark();
        keyboard_->send(noteOn(69), port);
        EXPECT_EQ(take(1), 1u);
        keyboard_->send(noteOff(69), port);
        EXPECT_EQ(take(1), 1u);
        EXPECT_EQ(playedSince(mark), std::vector<std::string>{facts(PianoKey::La).sound});
    }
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
        ++good;
        // A good note after it is read as it should be, an unended system
        // exclusive's first part included (its status ends it).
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
