// Notes heard from an instrument through a microphone, one hop of samples
// at a time: aubio's "mcomb" pitch on a 1024-sample window with a 256-sample
// hop at 48 kHz, a note decided when its pitch has held (within 0.4 of a
// semitone, as the median of three hops; an octave either way is the same
// key) for about 30 ms after an onset, or sooner when the hops agree
// (steadyPitch in the .cpp). An onset is aubio's "hfc" onset
// together with a 3 dB rise of the level, or a 9 dB rise alone; nothing
// under the level gate (about -50 dBFS) counts. Notes of any octave fold
// into the played octave as MIDI notes do (noteOfMidi). The key still
// ringing, heard again after an onset, is a new strike only when the level
// is then restrikeRiseDb above the ring's: a room's speech over a ring makes
// onsets of its own, and the pitch heard is still the ring's.
//
// The game's own sounds reach the microphone too, but not when the game
// asks for them: the sound server may hold them back (a sink that was idle
// starts late), and the capture's clock is only as good as its callbacks.
// So each sound the game starts is tied to where it shows in the capture:
// the first note decided within echoSeconds of its start (echoEarly before
// it allowed) is that sound, whatever its pitch; a sound whose pitch the
// game gave that has not shown yet is the first note of its pitch (a
// semitone either way, any octave) or of its twelfth while it could still
// ring. From the
// onset it is heard at, what the capture hears over echoSeconds is what it
// explains: a note whose onset comes later in that time counts only when
// it is echoMarginDb above that, and while it can still ring (its length)
// a note of its pitch (a semitone either way, any octave) or of its twelfth
// (its third harmonic: a note struck again by its stream running dry is now
// and then heard there) is that sound too unless it is echoMarginDb above.
//
// Plain code on buffers: the capture's analysis thread feeds it, tests feed
// it synthetic or recorded samples. Nothing here allocates after
// construction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct AubioLibrary;

struct HeardNote {
    bool down = false;
    int note = 0;       // 0 (do) .. 12 (upper do)
    double time = 0;    // when the deciding hop ended (the caller's clock)
    double onset = 0;   // when the onset's hop began
    float levelDb = 0;  // the hop's level when decided
    float midi = 0;     // the pitch heard, as a MIDI number with fraction
};

class HeardNotes {
public:
    struct Settings {
        int rate = 48000;
        int window = 1024;
        int hop = 256;
        double holdSeconds = 0.030;
        float gateDb = -50;
        float toleranceSemitones = 0.4f;
        float onsetRiseDb = 3;
        float riseAloneDb = 9;
        // How long after it starts a game sound may explain what is heard,
        // and how much louder than it a played note must be to count then.
        double echoSeconds = 0.300;
        float echoMarginDb = 6;
        // How long a sound the game starts takes to reach the loudspeaker
        // (its output buffer): its window opens then.
        double echoDelay = 0;
        // The capture's times are only as good as its callbacks' stamps: a
        // game sound may seem heard this long before it reaches the speaker.
        double echoEarly = 0.1;
        // The key still ringing, heard again after an onset, is struck again
        // only when the level where it is decided is this far above the
        // ring's before the onset.
        float restrikeRiseDb = 3;
    };

    explicit HeardNotes(const Settings& settings);
    HeardNotes() : HeardNotes(Settings{}) {}
    ~HeardNotes();
    HeardNotes(const HeardNotes&) = delete;
    HeardNotes& operator=(const HeardNotes&) = delete;

    // False when aubio could not make its detectors (a bad rate or size).
    bool ok() const { return pitch_ != nullptr && onset_ != nullptr; }
    int hop() const { return settings_.hop; }

    // One hop (settings.hop samples, mono, -1..1) whose first sample was
    // captured at `time` seconds. Writes at most two notes into `out` (a
    // note coming up, then one going down) and returns how many.
    int feed(const float* samples, double time, HeardNote* out);

    // A sound the game started at `time` (same clock as feed's); `midi`
    // its pitch as a MIDI number (0: not a note) and `seconds` how long it
    // may ring (0: unknown).
    void gameSoundStarted(double time, int midi = 0, double seconds = 0);

    // How many notes were not taken because a game sound explained them.
    std::uint64_t echoesIgnored() const { return echoesIgnored_; }
    // How many times the key still ringing was heard again and not taken.
    std::uint64_t ringsIgnored() const { return ringsIgnored_; }

private:
    struct Echo {
        bool used = false;
        // When the game started it, and till when it may still show in the
        // capture as the first note decided.
        double started = 0;
        double firstUntil = -1;
        // Its length (at least echoSeconds): till when it rings after it showed.
        double seconds = 0;
        int pitchClass = -1;  // -1: no pitch given
        // Whether the capture has heard it, where it began, and the loudest
        // the capture heard it in its first echoSeconds from there.
        bool heard = false;
        double heardAt = 0;
        float peakDb = -200;
    };
    // Whether a note decided from an onset at `onsetTime`, at `levelDb` and
    // of MIDI pitch `midi`, is the game's own sound.
    bool echoExplains(double onsetTime, float levelDb, int midi);
    // The note the last hops since the onset agree on, soon enough to
    // decide it before the hold has passed; -1 when they do not yet.
    int steadyPitch(float* pitch) const;
    void noteOnset(double time);

    Settings settings_;
    const AubioLibrary* aubio_ = nullptr;
    void* pitch_ = nullptr;  // aubio_pitch_t
    void* onset_ = nullptr;  // aubio_onset_t
    void* input_ = nullptr;  // fvec_t of one hop
    void* pitchOut_ = nullptr;
    void* onsetOut_ = nullptr;
    int holdHops_ = 6;
    // The last hops, for the pitch's window when it starts again, and how
    // many hops the pitch has not seen.
    std::vector<float> earlier_;
    std::size_t earlierAt_ = 0;
    std::size_t pitchBehind_ = 0;

    // The last levels, to measure a rise against the quietest of them.
    static constexpr int kHistory = 8;
    std::array<float, kHistory> levels_{};
    int levelAt_ = 0;
    int hopsSinceHfc_ = 1000;
    int hopsSinceRise_ = 1000;
    int hopsSinceOnset_ = 1000;

    // After an onset: looking for a pitch that holds.
    bool armed_ = false;
    double armedAt_ = 0;
    float armedEchoFloorDb_ = -200;
    // The loudest hop since the onset: what a game sound heard there explains.
    float armedPeakDb_ = -200;
    int candidate_ = -1;
    std::array<float, 3> recent_{};
    int recentCount_ = 0;
    // The pitches of the last hops since the onset, as aubio gave them.
    static constexpr int kRaw = 8;
    std::array<float, kRaw> raw_{};
    int rawCount_ = 0;
    int held_ = 0;

    // The note sounding now (folded), -1 for none.
    int sounding_ = -1;
    int quietHops_ = 0;
    // The key last heard, while its sound lasts (-1 once quiet), and the
    // level before the last onset: a sound of the room over its ring makes
    // onsets whose pitch is still that key's.
    int ringing_ = -1;
    int ringQuietHops_ = 0;
    float beforeOnsetDb_ = -200;

    static constexpr int kEchoes = 32;
    std::array<Echo, kEchoes> echoes_{};
    int echoAt_ = 0;
    std::uint64_t echoesIgnored_ = 0;
    std::uint64_t ringsIgnored_ = 0;
};

}  // namespace engine
