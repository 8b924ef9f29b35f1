// Listening through a real sound server: run by run_with_pulse.sh, which
// starts a PulseAudio server of its own with a null sink "record". A real
// grand piano's recordings (the Salamander Grand Piano, made ready by
// tests/desktop/listen/piano_samples.sh, whose folder MELKEY_PIANO_SAMPLES
// names) are played into that sink with paplay; the game's capture listens
// to the sink's monitor (SDL lists monitors with SDL_AUDIO_INCLUDE_MONITORS=1)
// and its notes go into the real game on the headless backend, as MIDI
// notes do.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/backend/sdl/SdlCapture.h"
#include "engine/input/NoteQueue.h"
#include "tests/desktop/HeldKeys.h"
#include "tests/desktop/MidiKeys.h"
#include "tests/desktop/listen/PinkNoise.h"
#include "tests/desktop/listen/Speech.h"
#include "tests/game/SongBook.h"

namespace songtest {
namespace {

constexpr int kRate = 48000;

// The played notes' numbers (0 do .. 12 upper do) a piano's C3..C6 play:
// other octaves fold in as MIDI notes do, so the Cs below play do and
// those above the upper do.
struct Fold {
    int midi;
    int note;
};
const std::vector<Fold> kFolds = {
    {48, 0},  {49, 1},  {50, 2},  {51, 3},  {52, 4},  {53, 5},  {54, 6},  {55, 7}, {56, 8}, {57, 9},
    {58, 10}, {59, 11}, {60, 0},  {61, 1},  {62, 2},  {63, 3},  {64, 4},  {65, 5}, {66, 6}, {67, 7},
    {68, 8},  {69, 9},  {70, 10}, {71, 11}, {72, 12}, {73, 1},  {74, 2},  {75, 3}, {76, 4}, {77, 5},
    {78, 6},  {79, 7},  {80, 8},  {81, 9},  {82, 10}, {83, 11}, {84, 12},
};

using Samples = std::vector<float>;

Samples readWav(const std::string& path) {
    SDL_AudioSpec format;
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    Samples out;
    if (!SDL_LoadWAV(path.c_str(), &format, &data, &bytes)) return out;
    if (format.format == AUDIO_S16LSB && format.channels == 1) {
        const auto* s = reinterpret_cast<const std::int16_t*>(data);
        for (Uint32 i = 0; i < bytes / 2; ++i) out.push_back(static_cast<float>(s[i]) / 32768.0f);
    }
    SDL_FreeWAV(data);
    return out;
}

void writeWav(const std::string& path, const Samples& samples) {
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    for (float v : samples) {
        const float c = std::fmax(-1.0f, std::fmin(1.0f, v));
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
    }
}

double rmsOf(const Samples& s, std::size_t from, std::size_t count) {
    double e = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < from + count && i < s.size(); ++i, ++n) e += static_cast<double>(s[i]) * s[i];
    return n ? std::sqrt(e / static_cast<double>(n)) : 0;
}

// SDL has one audio driver at a time, and the headless game decodes its
// sounds through SDL's dummy one unless audio is up already: the sound
// server's driver comes up first, for the whole run, so the capture can
// hear the sink's monitor.
class PulseDriver : public ::testing::Environment {
public:
    void SetUp() override { up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }
    void TearDown() override {
        if (up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool up = false;
};
const auto* const kPulseDriver = ::testing::AddGlobalTestEnvironment(new PulseDriver);

enum class Room { Quiet, PinkNoise, Speech };

class ListenTest : public LessonTest {
protected:
    void SetUp() override {
        const char* samples = std::getenv("MELKEY_PIANO_SAMPLES");
        if (!std::getenv("PULSE_SERVER") || !samples) {
            GTEST_SKIP() << "needs a PulseAudio server and the piano's recordings (run through ctest)";
        }
        samples_ = samples;
        tmp_ = testing::TempDir();
        ASSERT_FALSE(monitor().empty()) << "no monitor among the capture devices";
        std::string why;
        capture_ = engine::SdlCapture::open(monitor(), notes_, &steadyNow, &why);
        ASSERT_TRUE(capture_) << why;
    }
    void TearDown() override {
        stopRoom();
        capture_.reset();
    }

    static double steadyNow() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    static std::string monitor() {
        for (const std::string& name : engine::SdlCapture::deviceNames()) {
            if (name.find("onitor") != std::string::npos) return name;
        }
        return {};
    }
    std::string noteFile(int midi) const { return samples_ + "/note" + std::to_string(midi) + ".wav"; }

    // Plays a WAV into the sink and waits until it has been played.
    static void paplay(const std::string& path) {
        const std::string command = "paplay --device=record '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Lets the analysis catch up with what was played, then hands every
    // note heard to the game; gives the notes that went down.
    std::vector<int> takeHeard() {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::vector<int> downs;
        engine::InputEvent e;
        while (notes_.pop(e)) {
            if (e.kind == engine::InputEvent::Kind::NoteDown) downs.push_back(e.note);
            runner().deliver(e);
        }
        runner().frame();
        return downs;
    }
    // Notes one after another, each `spacing` seconds after the last and
    // ringing `ring` seconds, as one recording.
    Samples sequence(const std::vector<int>& midis, double spacing, double ring) {
        Samples out(static_cast<std::size_t>(0.3 * kRate), 0.0f);
        std::size_t at = out.size();
        for (int midi : midis) {
            Samples note = readWav(noteFile(midi));
            const auto keep = std::min(note.size(), static_cast<std::size_t>(ring * kRate));
            if (out.size() < at + keep) out.resize(at + keep, 0.0f);
            for (std::size_t i = 0; i < keep; ++i) {
                // A short fade at the end, as a damper does.
                const double fade = std::min(1.0, static_cast<double>(keep - i) / (0.02 * kRate));
                out[at + i] += static_cast<float>(note[i] * fade);
            }
            at += static_cast<std::size_t>(spacing * kRate);
        }
        out.resize(std::max(out.size(), at + static_cast<std::size_t>(0.3 * kRate)), 0.0f);
        return out;
    }

    // A sound in the room 10 dB below the piano's notes (their first half
    // second), looped by a paplay of its own until stopRoom().
    void startRoom(Room room) {
        if (room == Room::Quiet) return;
        Samples c = readWav(noteFile(60));
        const double noteRms = rmsOf(c, 0, kRate / 2);
        const double rms = noteRms * std::pow(10.0, -10.0 / 20);
        Samples sound;
        if (room == Room::PinkNoise) {
            sound = listentest::pinkNoise(60 * kRate, rms);
        } else {
            sound = listentest::speechAt(readWav(samples_ + "/speech.wav"), 60 * kRate, rms);
        }
        const std::string path = tmp_ + "/room.wav";
        writeWav(path, sound);
        roomPid_ = ::popen(("paplay --device=record '" + path + "' & echo $!").c_str(), "r");
        ASSERT_NE(roomPid_, nullptr);
        char line[32] = {};
        if (std::fgets(line, sizeof line, roomPid_)) roomProcess_ = std::atoi(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    void stopRoom() {
        if (roomProcess_ > 0) ::kill(roomProcess_, SIGTERM);
        roomProcess_ = 0;
        if (roomPid_) ::pclose(roomPid_);
        roomPid_ = nullptr;
    }

    // Plays on the piano into the microphone the note the lesson lights,
    // each again (up to three times) until the lesson has taken it, until
    // the song is done, as a child follows the lit key. A sound of the room
    // heard as the next lit key moves the song on too, and the child then
    // plays the one after (`skipped` counts those). Gives how many of the
    // notes played were taken the first time.
    int playLesson(const Song& s, int* skipped) {
        const std::vector<PianoKey> keys = notesOf(s);
        const int count = static_cast<int>(keys.size());
        int first = 0;
        *skipped = 0;
        while (lesson() && lesson()->guidedIndex < count) {
            const int before = lesson()->guidedIndex;
            const std::string path = tmp_ + "/one.wav";
            writeWav(path, sequence({midiOf(keys[static_cast<std::size_t>(before)])}, 0.5, 0.5));
            bool taken = false;
            for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
                paplay(path);
                takeHeard();
                taken = !lesson() || lesson()->guidedIndex != before;
                if (taken && attempt == 0) ++first;
            }
            if (!taken) {
                ADD_FAILURE() << "note " << before << " not taken in three strikes";
                return first;
            }
            if (lesson() && lesson()->guidedIndex > before + 1) *skipped += lesson()->guidedIndex - before - 1;
        }
        return first;
    }

    engine::NoteQueue notes_;
    std::unique_ptr<engine::SdlCapture> capture_;
    std::string samples_;
    std::string tmp_;
    FILE* roomPid_ = nullptr;
    int roomProcess_ = 0;
};

TEST_F(ListenTest, EveryNoteInTheGamesOctaveAndTheOctavesEitherSidePlaysItsKey) {
    open(Screen::FreePlay);
    std::vector<int> midis;
    std::vector<int> expected;
    for (const Fold& f : kFolds) {
        midis.push_back(f.midi);
        expected.push_back(f.note);
    }
    const std::string path = tmp_ + "/all.wav";
    writeWav(path, sequence(midis, 0.8, 0.7));
    paplay(path);
    EXPECT_EQ(takeHeard(), expected);
    EXPECT_EQ(capture_->samplesDropped(), 0u);
}

TEST_F(ListenTest, ARepeatedNoteIsHeardEachTime) {
    open(Screen::FreePlay);
    const std::string path = tmp_ + "/repeated.wav";
    writeWav(path, sequence({67, 67, 67, 67, 64, 64}, 0.45, 0.45));
    paplay(path);
    EXPECT_EQ(takeHeard(), (std::vector<int>{7, 7, 7, 7, 4, 4}));
}

TEST_F(ListenTest, LegatoNotesAreHeardWhileTheLastStillRings) {
    open(Screen::FreePlay);
    const std::string path = tmp_ + "/legato.wav";
    // Each note rings on for a second under the next ones.
    writeWav(path, sequence({60, 62, 64, 65, 67, 69, 71, 72}, 0.5, 1.5));
    paplay(path);
    EXPECT_EQ(takeHeard(), (std::vector<int>{0, 2, 4, 5, 7, 9, 11, 12}));
}

TEST_F(ListenTest, AHeardNoteLightsItsKeyWhileItSoundsAndSoundsNothingMore) {
    open(Screen::FreePlay);
    const std::size_t sounds = backend().soundLog().size();
    Samples one = sequence({64}, 1.2, 1.2);
    const std::string path = tmp_ + "/mi.wav";
    writeWav(path, one);
    // While the recording plays: the key is held once it is heard.
    std::thread player([&] { paplay(path); });
    std::set<PianoKey> heldWhileSounding;
    for (int i = 0; i < 40 && heldWhileSounding.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        engine::InputEvent e;
        while (notes_.pop(e)) runner().deliver(e);
        runner().frame();
        heldWhileSounding = heldKeys(screen());
    }
    player.join();
    takeHeard();
    EXPECT_EQ(heldWhileSounding, (std::set<PianoKey>{PianoKey::Mi}));
    EXPECT_TRUE(heldKeys(screen()).empty()) << "the key comes up when the note has died away";
    EXPECT_EQ(backend().soundLog().size(), sounds) << "the piano sounded the note; the game does not again";
}

struct RoomCase {
    const char* name;
    Room room;
};

class ListenLessonTest : public ListenTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(ListenLessonTest, AWholeLessonPlaysToTheSongFinishedScreenByTheMicrophoneAlone) {
    const Song& lamb = song(Screen::Lamb);
    open(Screen::Lamb);
    ASSERT_NE(lesson(), nullptr);
    startRoom(GetParam().room);
    int skipped = 0;
    const int first = playLesson(lamb, &skipped);
    stopRoom();
    const int played = static_cast<int>(notesOf(lamb).size()) - skipped;
    std::printf("%s: %d of %d notes played taken the first time, %d taken from the room\n", GetParam().name, first,
                played, skipped);
    if (GetParam().room == Room::Quiet) {
        EXPECT_EQ(skipped, 0);
        EXPECT_EQ(first, static_cast<int>(notesOf(lamb).size()));
    }
    settle();
    EXPECT_TRUE(on(Screen::Another)) << "the song-finished screen";
}

INSTANTIATE_TEST_SUITE_P(Rooms, ListenLessonTest,
                         ::testing::Values(RoomCase{"quiet", Room::Quiet}, RoomCase{"pink_noise", Room::PinkNoise},
                                           RoomCase{"speech", Room::Speech}),
                         [](const ::testing::TestParamInfo<RoomCase>& p) { return std::string(p.param.name); });

TEST_F(ListenTest, ClosedListeningHearsNothing) {
    open(Screen::FreePlay);
    // What L does when listening is on: the device closes.
    capture_.reset();
    const std::string path = tmp_ + "/closed.wav";
    writeWav(path, sequence({60, 64, 67}, 0.5, 0.5));
    paplay(path);
    EXPECT_TRUE(takeHeard().empty());
}

TEST_F(ListenTest, ACaptureDeviceThatIsNotThereIsOneClearReason) {
    std::string why;
    EXPECT_EQ(engine::SdlCapture::open("No such microphone", notes_, &steadyNow, &why), nullptr);
    EXPECT_NE(why.find("no capture device \"No such microphone\""), std::string::npos) << why;
}

}  // namespace
}  // namespace songtest
