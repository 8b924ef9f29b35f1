// The notes the computer keyboard and MIDI keyboards play: MIDI numbers
// folded into the one octave on screen, velocities as gains, one device's
// byte stream read into presses and releases (running status, system
// exclusive, real-time bytes, cut-short messages), and the queue that hands
// them to the frame thread.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "engine/input/MidiReader.h"
#include "engine/input/NoteQueue.h"
#include "engine/input/PlayedNotes.h"

namespace {

using engine::InputEvent;
using Kind = InputEvent::Kind;

struct Folding {
    int midi;
    int note;  // 0 = do (middle C) ... 12 = the upper do
};

// Middle C is do and the octave above it plays as it is; every other C
// plays do below the octave and the upper do above it.
const Folding kFoldings[] = {
    {60, 0},  {61, 1},  {64, 4},  {71, 11}, {72, 12},                       // the octave itself
    {59, 11}, {48, 0},  {49, 1},  {36, 0},  {0, 0},   {11, 11},  {47, 11},  // below
    {73, 1},  {84, 12}, {83, 11}, {85, 1},  {96, 12}, {108, 12}, {127, 7},  // above
};

TEST(PlayedNotes, MidiNotesFoldIntoTheOctaveByOctaves) {
    for (const Folding& f : kFoldings) EXPECT_EQ(engine::noteOfMidi(f.midi), f.note) << "MIDI note " << f.midi;
}

// The curve the README states: velocity 1 sounds 30 dB below velocity 127,
// and the level in between is 30 dB times log10(velocity / 127) / log10(127).
struct VelocityLevel {
    int velocity;
    double decibels;
};
const VelocityLevel kVelocityLevels[] = {
    {1, -30.0}, {32, -8.537}, {40, -7.155}, {64, -4.244}, {80, -2.862}, {100, -1.480}, {127, 0.0},
};

TEST(PlayedNotes, VelocityFollowsACurveWhoseSoftestTouchIsThirtyDecibelsDown) {
    for (const VelocityLevel& v : kVelocityLevels) {
        EXPECT_NEAR(20 * std::log10(engine::gainOfVelocity(v.velocity)), v.decibels, 0.01) << "velocity " << v.velocity;
    }
    EXPECT_FLOAT_EQ(engine::gainOfVelocity(127), 1.0f);
    EXPECT_EQ(engine::gainOfVelocity(0), 0.0f) << "velocity 0 is a release";
    for (int v = 1; v < 127; ++v) {
        EXPECT_LT(engine::gainOfVelocity(v), engine::gainOfVelocity(v + 1)) << "a soft touch plays softly: " << v;
    }
}

struct KeyCase {
    int scanCode;  // USB HID usage
    int note;
};

// A..K (home row) the white keys, W E T Y U the black ones; R, I and the
// rest play nothing.
const KeyCase kKeys[] = {
    {4, 0},   {22, 2},  {7, 4},   {9, 5},   {10, 7},  {11, 9}, {13, 11}, {14, 12},  // A S D F G H J K
    {26, 1},  {8, 3},   {23, 6},  {28, 8},  {24, 10},                               // W E T Y U
    {21, -1}, {12, -1}, {20, -1}, {15, -1}, {44, -1}, {0, -1},                      // R I Q L space none
};

TEST(PlayedNotes, ComputerKeysByWhereTheySit) {
    for (const KeyCase& k : kKeys) EXPECT_EQ(engine::noteOfScanCode(k.scanCode), k.note) << "scancode " << k.scanCode;
}

TEST(PlayedNotes, AHeldComputerKeyGoesDownOnceAndUpOnce) {
    engine::ComputerKeyNotes keys;
    InputEvent key, note;
    key.kind = Kind::KeyDown;
    key.scanCode = 7;  // D: mi
    ASSERT_TRUE(keys.translate(key, note));
    EXPECT_EQ(note.kind, Kind::NoteDown);
    EXPECT_EQ(note.note, 4);
    EXPECT_FLOAT_EQ(note.velocity, 1.0f);
    EXPECT_FALSE(keys.translate(key, note)) << "a second down without an up is a repeat";
    key.kind = Kind::KeyUp;
    ASSERT_TRUE(keys.translate(key, note));
    EXPECT_EQ(note.kind, Kind::NoteUp);
    EXPECT_FALSE(keys.translate(key, note)) << "an up with no down before it";
}

struct Played {
    Kind kind;
    int note;
    float velocity;
    bool operator==(const Played& o) const { return kind == o.kind && note == o.note && velocity == o.velocity; }
};

class MidiReaderTest : public ::testing::Test {
protected:
    MidiReaderTest()
        : reader_([this](const InputEvent& e) {
              played_.push_back({e.kind, e.note, e.velocity});
              return true;
          }) {}
    void read(std::vector<std::uint8_t> bytes) { reader_.read(bytes.data(), bytes.size()); }
    static Played down(int note, int velocity) { return {Kind::NoteDown, note, engine::gainOfVelocity(velocity)}; }
    static Played up(int note) { return {Kind::NoteUp, note, 0}; }

    engine::MidiReader reader_;
    std::vector<Played> played_;
};

TEST_F(MidiReaderTest, NoteOnPressesAndNoteOffOrZeroVelocityReleases) {
    read({0x90, 60, 100});
    read({0x91, 64, 50});  // any channel
    read({0x80, 60, 0});
    read({0x91, 64, 0});
    EXPECT_EQ(played_, (std::vector<Played>{down(0, 100), down(4, 50), up(0), up(4)}));
    EXPECT_EQ(reader_.unreadable(), 0u);
    EXPECT_EQ(reader_.notesHeld(), 0u);
}

TEST_F(MidiReaderTest, RunningStatusCarriesOverMessagesAndRealTimeBytesFallAnywhere) {
    // One status, a chord under running status, with a clock byte inside a
    // message, then the releases as zero velocities.
    read({0x90, 60, 90, 64, 0xF8, 90, 67, 90});
    read({67});  // still running status in the next packets, a message in two
    read({0});
    read({0x90, 64, 0, 60, 0});
    EXPECT_EQ(played_, (std::vector<Played>{down(0, 90), down(4, 90), down(7, 90), up(7), up(4), up(0)}));
    EXPECT_EQ(reader_.unreadable(), 0u);
}

TEST_F(MidiReaderTest, SystemExclusiveAndOtherMessagesAreSkipped) {
    read({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});  // identity request
    read({0xB0, 64, 127, 0xE0, 0, 64, 0xC0, 5, 0xD0, 30, 0xF2, 1, 2, 0xF6});
    read({0x90, 62, 80});
    EXPECT_EQ(played_, (std::vector<Played>{down(2, 80)}));
    EXPECT_EQ(reader_.unreadable(), 0u);
}

TEST_F(MidiReaderTest, WhatCannotBeReadIsCountedAndIgnored) {
    struct Garbage {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Garbage kGarbage[] = {
        {"data with no status", {60, 100}},
        {"cut short", {0x90, 60}},
        {"cut short by another status", {0x90, 0x80, 60, 0}},
        {"undefined status", {0xF4, 0xF5, 0xF9, 0xFD}},
    };
    for (const Garbage& g : kGarbage) {
        SCOPED_TRACE(g.what);
        engine::MidiReader reader([&](const InputEvent& e) {
            played_.push_back({e.kind, e.note, e.velocity});
            return true;
        });
        reader.read(g.bytes.data(), g.bytes.size());
        // What follows is read as it should be; a message cut short is
        // known to be when the next one begins.
        std::vector<std::uint8_t> note = {0x90, 65, 70};
        played_.clear();
        reader.read(note.data(), note.size());
        EXPECT_GT(reader.unreadable(), 0u);
        EXPECT_EQ(played_, (std::vector<Played>{down(5, 70)}));
    }
}

TEST_F(MidiReaderTest, AKeyStruckAgainComesUpFirstAndAllNotesOffReleasesEverything) {
    read({0x90, 60, 100, 60, 40});
    read({0x90, 72, 100, 48, 100});  // the upper do, and a C below: do again
    read({0xB0, 123, 0});
    // All notes off lets the keys go from the lowest MIDI note up: 48, 60, 72.
    EXPECT_EQ(played_, (std::vector<Played>{down(0, 100), up(0), down(0, 40), down(12, 100), down(0, 100), up(0), up(0),
                                            up(12)}));
    EXPECT_EQ(reader_.notesHeld(), 0u);
}

TEST(NoteQueue, AFloodOfPressesIsCutButEveryReleaseGetsThrough) {
    engine::NoteQueue queue;
    int wakes = 0;
    queue.setWake([&] { ++wakes; });
    InputEvent press, release;
    press.kind = Kind::NoteDown;
    release.kind = Kind::NoteUp;
    std::size_t taken = 0;
    for (int i = 0; i < 10000; ++i) taken += queue.push(press) ? 1 : 0;
    EXPECT_EQ(taken, engine::NoteQueue::kMaxPresses);
    EXPECT_TRUE(queue.push(release)) << "a release beyond the presses' limit";
    EXPECT_EQ(wakes, 1) << "only the first note into an empty queue wakes the loop";
    InputEvent out;
    std::size_t popped = 0;
    while (queue.pop(out)) ++popped;
    EXPECT_EQ(popped, taken + 1);
    EXPECT_TRUE(queue.push(press));
    EXPECT_EQ(wakes, 2);
}

TEST(NoteQueue, NotesPushedOnAnotherThreadArrive) {
    engine::NoteQueue queue;
    std::thread device([&] {
        InputEvent e;
        e.kind = Kind::NoteDown;
        e.note = 7;
        queue.push(e);
    });
    EXPECT_TRUE(queue.waitForNotes(10));
    device.join();
    InputEvent out;
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out.note, 7);
}

// A device's real-time thread pushes through a lane of its own: what it
// pushed comes out before what an ordinary thread pushed after it (a release
// for a press it saw), each with its arrival on the queue's clock.
TEST(NoteQueue, TheDeviceLaneComesFirstAndCarriesItsArrival) {
    engine::NoteQueue queue;
    queue.setClock([] { return 100.0; });
    InputEvent press, release;
    press.kind = Kind::NoteDown;
    press.note = 3;
    release.kind = Kind::NoteUp;
    release.note = 3;
    ASSERT_TRUE(queue.pushDeviceNote(press, 0.25));
    ASSERT_TRUE(queue.push(release));
    EXPECT_EQ(queue.size(), 2u);
    InputEvent out;
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out.kind, Kind::NoteDown);
    EXPECT_NEAR(out.arrival, 99.75, 0.01) << "a quarter of a second before the push";
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out.kind, Kind::NoteUp);
    EXPECT_FALSE(queue.pop(out));
}

TEST(NoteQueue, AFloodThroughTheDeviceLaneLeavesRoomForEveryRelease) {
    engine::NoteQueue queue;
    InputEvent press, release;
    press.kind = Kind::NoteDown;
    release.kind = Kind::NoteUp;
    std::size_t taken = 0;
    for (int i = 0; i < 10000; ++i) taken += queue.pushDeviceNote(press, 0) ? 1 : 0;
    EXPECT_EQ(taken, engine::NoteQueue::kMaxPresses);
    for (std::size_t i = 0; i < taken; ++i) EXPECT_TRUE(queue.pushDeviceNote(release, 0)) << "release " << i;
    InputEvent out;
    std::size_t popped = 0;
    while (queue.pop(out)) ++popped;
    EXPECT_EQ(popped, 2 * taken);
}

// The device wake is tried first from the device's thread; where it cannot
// wake (none, or the consumer waits another way), wake() from an ordinary
// thread ends a wait for notes.
TEST(NoteQueue, ADeviceNoteWakesThroughTheDeviceWakeOrAnOrdinaryThread) {
    engine::NoteQueue queue;
    EXPECT_FALSE(queue.wakeFromDevice()) << "no device wake";
    struct Answer {
        int calls = 0;
        bool woke = true;
    } answer;
    queue.setDeviceWake(
        [](void* a) {
            auto* x = static_cast<Answer*>(a);
            ++x->calls;
            return x->woke;
        },
        &answer);
    EXPECT_TRUE(queue.wakeFromDevice());
    answer.woke = false;
    EXPECT_FALSE(queue.wakeFromDevice());
    EXPECT_EQ(answer.calls, 2);
    queue.setDeviceWake(nullptr, nullptr);
    EXPECT_FALSE(queue.wakeFromDevice());

    int wakes = 0;
    queue.setWake([&] { ++wakes; });
    std::thread watcher([&] {
        InputEvent e;
        e.kind = Kind::NoteDown;
        e.note = 5;
        queue.pushDeviceNote(e, 0);
        queue.wake();
    });
    EXPECT_TRUE(queue.waitForNotes(10));
    watcher.join();
    EXPECT_EQ(wakes, 1);
    InputEvent out;
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out.note, 5);
}

}  // namespace
