// The microphone's detector on buffers: plucked tones (a few harmonics
// dying away, as a piano's do) at known MIDI pitches, fed hop by hop.
#include "engine/input/HeardNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// Appends `seconds` of a struck tone of MIDI pitch `midi` (fractions allowed)
// at `level` peak amplitude; -1 appends silence.
void addTone(std::vector<float>& out, double midi, double seconds, double level) {
    const double f = 440.0 * std::pow(2.0, (midi - 69) / 12);
    const auto n = static_cast<std::size_t>(seconds * kRate);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0;
        if (midi > 0) {
            const double amp = level * std::exp(-t * 2.5) * std::min(1.0, t / 0.003);
            for (int h = 1; h <= 4; ++h) v += amp / h * std::sin(2 * kPi * f * h * t);
        }
        out.push_back(static_cast<float>(v));
    }
}

// Adds a tone into what is there, starting at `at` seconds.
void mixTone(std::vector<float>& out, double at, double midi, double seconds, double level) {
    std::vector<float> tone;
    addTone(tone, midi, seconds, level);
    const auto start = static_cast<std::size_t>(at * kRate);
    if (out.size() < start + tone.size()) out.resize(start + tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i) out[start + i] += tone[i];
}

struct Heard {
    std::vector<engine::HeardNote> downs;
    std::vector<engine::HeardNote> ups;
};

Heard feedAll(engine::HeardNotes& detector, const std::vector<float>& samples) {
    Heard heard;
    const int hop = detector.hop();
    engine::HeardNote notes[2];
    for (std::size_t at = 0; at + static_cast<std::size_t>(hop) <= samples.size();
         at += static_cast<std::size_t>(hop)) {
        const int n = detector.feed(samples.data() + at, static_cast<double>(at) / kRate, notes);
        for (int k = 0; k < n; ++k) (notes[k].down ? heard.downs : heard.ups).push_back(notes[k]);
    }
    return heard;
}

std::vector<int> notesOf(const std::vector<engine::HeardNote>& downs) {
    std::vector<int> n;
    for (const auto& d : downs) n.push_back(d.note);
    return n;
}

struct FoldCase {
    int midi;
    int note;  // the key of the played octave it plays
};

// The played octave is MIDI 60..72; below raised by octaves into 60..71,
// above lowered into 61..72 (the rule MIDI keyboards follow).
const FoldCase kFolds[] = {
    {60, 0},  {61, 1}, {62, 2}, {63, 3}, {64, 4}, {65, 5},  {66, 6}, {67, 7}, {68, 8}, {69, 9},  {70, 10}, {71, 11},
    {72, 12}, {48, 0}, {50, 2}, {53, 5}, {55, 7}, {59, 11}, {73, 1}, {76, 4}, {79, 7}, {83, 11}, {84, 12},
};

TEST(HeardNotesTest, EveryNoteInThreeOctavesIsHeardAsItsKey) {
    for (const FoldCase& c : kFolds) {
        engine::HeardNotes detector;
        ASSERT_TRUE(detector.ok());
        std::vector<float> samples;
        addTone(samples, -1, 0.2, 0);
        addTone(samples, c.midi, 0.6, 0.3);
        Heard heard = feedAll(detector, samples);
        ASSERT_EQ(heard.downs.size(), 1u) << "MIDI " << c.midi;
        EXPECT_EQ(heard.downs[0].note, c.note) << "MIDI " << c.midi;
        // Decided within 100 ms of the tone's start (0.2 s in).
        EXPECT_LT(heard.downs[0].time, 0.3) << "MIDI " << c.midi;
    }
}

TEST(HeardNotesTest, RepeatedNotesAreEachHeard) {
    engine::HeardNotes detector;
    std::vector<float> samples;
    addTone(samples, -1, 0.2, 0);
    for (int i = 0; i < 4; ++i) addTone(samples, 67, 0.4, 0.3);
    Heard heard = feedAll(detector, samples);
    EXPECT_EQ(notesOf(heard.downs), (std::vector<int>{7, 7, 7, 7}));
    // Each strike lifts the key first, so a held key goes down again.
    EXPECT_GE(heard.ups.size(), 3u);
}

TEST(HeardNotesTest, LegatoNotesAreHeardWhileTheLastStillRings) {
    engine::HeardNotes detector;
    std::vector<float> samples(static_cast<std::size_t>(0.2 * kRate), 0.0f);
    const int tune[] = {60, 62, 64, 65, 67};
    // Each note still rings, about 15 dB down, when the next comes.
    for (int i = 0; i < 5; ++i) mixTone(samples, 0.2 + 0.7 * i, tune[i], 1.5, 0.3);
    Heard heard = feedAll(detector, samples);
    EXPECT_EQ(notesOf(heard.downs), (std::vector<int>{0, 2, 4, 5, 7}));
}

// Adds a burst of noise (as a consonant of speech) at `at` seconds.
void mixNoise(std::vector<float>& out, double at, double seconds, double level) {
    const auto start = static_cast<std::size_t>(at * kRate);
    const auto n = static_cast<std::size_t>(seconds * kRate);
    if (out.size() < start + n) out.resize(start + n);
    unsigned seed = 7;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double white = static_cast<double>((seed >> 8) & 0xffff) / 32768.0 - 1.0;
        out[start + i] += static_cast<float>(level * white);
    }
}

struct RestrikeCase {
    const char* what;
    double noiseLevel;   // a burst 0.35 s after the strike; 0: none
    double strikeLevel;  // the same key struck again then; 0: not
    std::vector<int> heard;
};

TEST(HeardNotesTest, TheKeyStillRingingIsHeardAgainOnlyWhenStruckAgain) {
    const RestrikeCase cases[] = {
        {"the ring alone", 0, 0, {7}},
        // A consonant over the ring (5 dB above it for 30 ms) makes an
        // onset; the pitch is still the ring's.
        {"a burst of noise over the ring", 0.25, 0, {7}},
        {"struck again as loud", 0, 0.3, {7, 7}},
        {"struck again with a burst of noise", 0.25, 0.3, {7, 7}},
    };
    for (const RestrikeCase& c : cases) {
        engine::HeardNotes detector;
        std::vector<float> samples(static_cast<std::size_t>(0.2 * kRate), 0.0f);
        mixTone(samples, 0.2, 67, 1.5, 0.3);
        if (c.noiseLevel > 0) mixNoise(samples, 0.55, 0.03, c.noiseLevel);
        if (c.strikeLevel > 0) mixTone(samples, 0.55, 67, 1.0, c.strikeLevel);
        EXPECT_EQ(notesOf(feedAll(detector, samples).downs), c.heard) << c.what;
    }
}

struct QuietCase {
    const char* what;
    double midi;
    double level;
};

TEST(HeardNotesTest, WhatIsNoNoteIsNotHeard) {
    const QuietCase cases[] = {
        {"silence", -1, 0},
        // About -60 dBFS: under the gate.
        {"a note too soft", 67, 0.0015},
        // Half a semitone off: outside 0.4 of any note.
        {"between two notes", 67.5, 0.3},
    };
    for (const QuietCase& c : cases) {
        engine::HeardNotes detector;
        std::vector<float> samples;
        addTone(samples, -1, 0.2, 0);
        addTone(samples, c.midi, 0.6, c.level);
        EXPECT_TRUE(feedAll(detector, samples).downs.empty()) << c.what;
    }
}

struct EchoCase {
    const char* what;
    double gameSoundAt;  // -1: the game plays nothing
    double playedAt;     // -1: nobody plays
    double playedLevel;
    std::vector<int> heard;
};

TEST(HeardNotesTest, TheGamesOwnSoundsAreNotTakenForPlayedNotes) {
    // The game's note (sol, 0.1 peak) starts at 0.2 s and reaches the
    // microphone at once; a child's note (do) may follow.
    const EchoCase cases[] = {
        {"the game's note alone", 0.2, -1, 0, {}},
        {"a child's note 12 dB above it within 300 ms", 0.2, 0.35, 0.4, {0}},
        {"a child's note only 3 dB above it within 300 ms", 0.2, 0.35, 0.14, {}},
        {"a child's note as loud after 300 ms", 0.2, 0.7, 0.1, {0}},
        {"no game sound: the same note counts", -1, 0.2, 0.1, {7}},
    };
    for (const EchoCase& c : cases) {
        engine::HeardNotes detector;
        std::vector<float> samples(static_cast<std::size_t>(1.5 * kRate), 0.0f);
        if (c.gameSoundAt >= 0) {
            detector.gameSoundStarted(c.gameSoundAt);
            mixTone(samples, c.gameSoundAt, 67, 1.0, 0.1);
        }
        if (c.playedAt >= 0) mixTone(samples, c.playedAt, c.gameSoundAt >= 0 ? 60 : 67, 0.8, c.playedLevel);
        EXPECT_EQ(notesOf(feedAll(detector, samples).downs), c.heard) << c.what;
    }
}

struct RingCase {
    const char* what;
    double ringSeconds;  // the game note's length
    int playedMidi;      // -1: nobody plays
    double playedLevel;
    std::vector<int> heard;
};

// The game's sol (0.1 peak, its pitch given, ringing c.ringSeconds) starts
// at 0.2 s; 0.5 s later, after its first 300 ms, the played note (if any)
// comes. The keys heard.
std::vector<int> heardAfterARingingSol(const RingCase& c) {
    engine::HeardNotes detector;
    std::vector<float> samples(static_cast<std::size_t>(1.8 * kRate), 0.0f);
    detector.gameSoundStarted(0.2, 67, c.ringSeconds);
    mixTone(samples, 0.2, 67, 0.45, 0.1);
    if (c.playedMidi >= 0) mixTone(samples, 0.7, c.playedMidi, 0.8, c.playedLevel);
    return notesOf(feedAll(detector, samples).downs);
}

TEST(HeardNotesTest, AGameNoteStillRingingIsNotTakenForAPlayedNote) {
    // The game's sol (0.1 peak, its pitch given) starts at 0.2 s; 0.5 s
    // later, after its first 300 ms, an onset of the same level comes.
    const RingCase cases[] = {
        {"its own pitch while it rings", 1.5, 67, 0.1, {}},
        {"its own pitch an octave down while it rings", 1.5, 55, 0.1, {}},
        {"its own pitch 12 dB above it", 1.5, 67, 0.4, {7}},
        {"another note while it rings", 1.5, 60, 0.1, {0}},
        {"its own pitch after its length", 0.4, 67, 0.1, {7}},
        {"nothing more", 1.5, -1, 0, {}},
    };
    for (const RingCase& c : cases) EXPECT_EQ(heardAfterARingingSol(c), c.heard) << c.what;
}

TEST(HeardNotesTest, AGameNoteStartedBeforeTheCaptureDeliveredExplainsItsPitchAtAnyLevel) {
    // The game's sol started a second before the first sample came, and
    // rings 2.5 s: nothing of what it explains was measured.
    const RingCase cases[] = {
        {"its own pitch, loud", 2.5, 67, 0.4, {}},
        {"another note", 2.5, 60, 0.4, {0}},
        {"its own pitch after its length", 1.2, 67, 0.4, {7}},
    };
    for (const RingCase& c : cases) {
        engine::HeardNotes detector;
        std::vector<float> samples(static_cast<std::size_t>(1.8 * kRate), 0.0f);
        detector.gameSoundStarted(-1.0, 67, c.ringSeconds);
        mixTone(samples, 0.7, c.playedMidi, 0.8, c.playedLevel);
        EXPECT_EQ(notesOf(feedAll(detector, samples).downs), c.heard) << c.what;
    }
}

struct LateCase {
    const char* what;
    double reachesAt;  // when the game's sol reaches the microphone
    int playedMidi;    // -1: nobody plays
    double playedAt;
    double playedLevel;
    std::vector<int> heard;
};

TEST(HeardNotesTest, AGameNoteTheSoundServerHeldBackIsNotTakenForAPlayedNote) {
    // The game starts its sol (1.5 s long, 0.1 peak) at 0.2 s; the sound
    // server lets it through later (a sink that had been idle): silence is
    // heard until then.
    const LateCase cases[] = {
        {"a second late", 1.2, -1, 0, 0, {}},
        {"a second late, then struck again as loud", 1.2, 67, 1.7, 0.1, {}},
        {"a second late, then struck again 12 dB louder", 1.2, 67, 1.7, 0.4, {7}},
        {"a child's do before it shows", 1.2, 60, 0.8, 0.1, {0}},
        {"a child's la before it shows", 1.2, 69, 0.8, 0.1, {9}},
        {"a child's sol after its length", 0.3, 67, 2.2, 0.1, {7}},
    };
    for (const LateCase& c : cases) {
        engine::HeardNotes detector;
        std::vector<float> samples(static_cast<std::size_t>(3.0 * kRate), 0.0f);
        detector.gameSoundStarted(0.2, 67, 1.5);
        mixTone(samples, c.reachesAt, 67, 0.45, 0.1);
        if (c.playedMidi >= 0) mixTone(samples, c.playedAt, c.playedMidi, 0.45, c.playedLevel);
        EXPECT_EQ(notesOf(feedAll(detector, samples).downs), c.heard) << c.what;
    }
}

TEST(HeardNotesTest, AGameNoteHeardASemitoneOffWhileItRingsIsItsOwn) {
    // Beating with what else rings, a game note's later onsets are now and
    // then heard a semitone off; two semitones off is another note.
    const RingCase cases[] = {
        {"a semitone up", 1.5, 68, 0.1, {}},
        {"a semitone down", 1.5, 66, 0.1, {}},
        {"two semitones up", 1.5, 69, 0.1, {9}},
    };
    for (const RingCase& c : cases) EXPECT_EQ(heardAfterARingingSol(c), c.heard) << c.what;
}

TEST(HeardNotesTest, AGameNoteHeardAtItsTwelfthIsItsOwn) {
    // Struck again while it rings, a game note is now and then heard at its
    // third harmonic, an octave and a fifth up; a fifth down is another note.
    const RingCase ringing[] = {
        {"its twelfth while it rings", 1.5, 67 + 19, 0.1, {}},
        {"its twelfth an octave down while it rings", 1.5, 67 + 7, 0.1, {}},
        {"its twelfth 12 dB above it", 1.5, 67 + 19, 0.4, {2}},
        {"its twelfth after its length", 0.4, 67 + 19, 0.1, {2}},
        {"a fifth down", 1.5, 60, 0.1, {0}},
    };
    for (const RingCase& c : ringing) EXPECT_EQ(heardAfterARingingSol(c), c.heard) << c.what;
    // Held back by the sound server past its first window, it shows at its
    // twelfth; a fifth down is another note.
    const LateCase late[] = {
        {"a second late, at its twelfth", 1.2, -1, 0, 0, {}},
        {"a child's do before it shows", 1.2, 60, 0.8, 0.1, {0}},
    };
    for (const LateCase& c : late) {
        engine::HeardNotes detector;
        std::vector<float> samples(static_cast<std::size_t>(3.0 * kRate), 0.0f);
        detector.gameSoundStarted(0.2, 67, 1.5);
        mixTone(samples, c.reachesAt, 67 + 19, 0.45, 0.1);
        if (c.playedMidi >= 0) mixTone(samples, c.playedAt, c.playedMidi, 0.45, c.playedLevel);
        EXPECT_EQ(notesOf(feedAll(detector, samples).downs), c.heard) << c.what;
    }
}

struct GapCase {
    const char* what;
    std::vector<int> tune;  // the game's notes, 0.6 s apart from 0.2 s, each 1.85 s long
    double gapAt;           // when their sound stops: the stream ran dry
    double gapSeconds;      // how long until it goes on from where it stopped
    // After the gap: the ring goes on as it was (0), or is heard as this
    // pitch (a game note's third harmonic, say).
    int ringHeardAs;
    int playedMidi;  // a child's note after the sound goes on (-1: none)
    double playedLevel;
    std::vector<int> heard;
};

TEST(HeardNotesTest, AGameSoundGoingOnAfterItsStreamRanDryIsNotAPlayedNote) {
    // The sound going on is a click and a new onset of whatever rang.
    const GapCase cases[] = {
        {"mi and sol ringing, 20 ms dry", {64, 67}, 1.25, 0.02, 0, -1, 0, {}},
        {"mi and sol ringing, 80 ms dry", {64, 67}, 1.25, 0.08, 0, -1, 0, {}},
        {"do, mi and sol ringing, 20 ms dry", {60, 64, 67}, 1.85, 0.02, 0, -1, 0, {}},
        {"re and fa ringing, 80 ms dry", {62, 65}, 1.25, 0.08, 0, -1, 0, {}},
        {"mi alone, late in its ring", {64}, 1.6, 0.02, 0, -1, 0, {}},
        {"just before the next note shows", {64, 65}, 0.75, 0.03, 0, -1, 0, {}},
        {"mi going on at its twelfth", {64}, 1.0, 0.02, 64 + 19, -1, 0, {}},
        {"fa going on at its twelfth", {62, 65}, 1.25, 0.03, 65 + 19, -1, 0, {}},
        {"a child's do 12 dB above, after", {64, 67}, 1.25, 0.02, 0, 60, 0.4, {0}},
        {"a child's re 12 dB above, after", {64}, 1.0, 0.02, 64 + 19, 62, 0.4, {2}},
    };
    for (const GapCase& c : cases) {
        engine::HeardNotes detector;
        std::vector<float> sound(static_cast<std::size_t>(3.5 * kRate), 0.0f);
        for (std::size_t i = 0; i < c.tune.size(); ++i) {
            const double at = 0.2 + 0.6 * static_cast<double>(i);
            detector.gameSoundStarted(at, c.tune[i], 1.85);
            mixTone(sound, at, c.tune[i], 1.85, 0.1);
        }
        const auto cut = static_cast<std::size_t>(c.gapAt * kRate);
        const double on = c.gapAt + c.gapSeconds;
        if (c.ringHeardAs > 0) {
            // What goes on is heard as another pitch, as loud as the ring.
            sound.resize(cut);
            mixTone(sound, on, c.ringHeardAs, 1.0, 0.05);
        } else {
            sound.insert(sound.begin() + static_cast<std::ptrdiff_t>(cut),
                         static_cast<std::size_t>(c.gapSeconds * kRate), 0.0f);
        }
        // A child plays 0.4 s after the sound went on, past what it explains.
        if (c.playedMidi >= 0) mixTone(sound, on + 0.4, c.playedMidi, 0.8, c.playedLevel);
        EXPECT_EQ(notesOf(feedAll(detector, sound).downs), c.heard) << c.what;
    }
}

}  // namespace
