// The one mixer: sounds' samples summed into 16-bit stereo, by the window's
// audio callback and by the headless recording alike, so a test of the
// recording is a test of what is heard.
//
// Up to 32 voices, each a sound with a gain per side (gain and pan), a loop
// flag and the frame it starts on. When all are busy the oldest gives way;
// a pause halts every voice, those waiting for their start too. The sum goes
// through a soft peak limiter that leaves anything below its threshold
// untouched, so a lone note is bit for bit the file's samples.
//
// The game thread calls play() and pauseAll(); they only write to a
// lock-free ring. The audio thread calls render(), which reads the ring,
// mixes and neither allocates, locks, logs nor touches a file.
//
// An output whose server still holds frames already mixed (a PulseAudio
// stream's queue) can have a voice that starts among them mixed into them
// after the fact (remix()): the last kHistoryFrames frames' sums and the
// limiter's state before each are kept, so the frames mixed again are
// exactly those that would have been mixed had the voice been there first.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/mix/CommandQueue.h"

namespace engine {

// A decoded sound as the mixer reads it: interleaved left/right 16-bit
// samples at the mixer's rate. The samples must outlive every voice on them.
struct MixSound {
    const std::int16_t* samples = nullptr;
    std::int64_t frames = 0;
};

// Gains of the two sides, 0..1, for a pan of -1 (left) .. 1 (right) and a
// gain: the far side fades out, the near side keeps the gain.
struct SideGains {
    float left = 1, right = 1;
};
SideGains sideGains(float pan, float gain);

class Mixer {
public:
    static constexpr int kVoices = 32;
    // startFrame for "the first frame not yet mixed".
    static constexpr std::int64_t kAsSoonAsPossible = -1;
    // The limiter's threshold and the ceiling nothing passes (full scale is
    // 32767): a sum up to the threshold is left as it is.
    static constexpr float kThreshold = 24576.0f;  // -2.5 dBFS
    static constexpr float kCeiling = 32000.0f;    // -0.2 dBFS
    static constexpr double kAttackSeconds = 0.001;
    static constexpr double kReleaseSeconds = 0.06;
    // Frames mixed that remix() can still reach.
    static constexpr int kHistoryFrames = 8192;

    struct Play {
        MixSound sound;
        SideGains gains;
        bool loop = false;
        std::int64_t startFrame = kAsSoonAsPossible;
        // The caller's name for the voice, reported back by takeStarted().
        std::uint32_t tag = 0;
    };
    // A voice that began: on which frame of the mix it really started.
    struct Started {
        std::uint32_t tag = 0;
        std::int64_t frame = 0;
        bool late = false;  // its start frame had already been mixed
    };

    explicit Mixer(int rate);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Game thread. False when the ring is full and the command was dropped
    // (only after thousands of commands between two callbacks).
    bool play(const Play& play);
    bool pauseAll();
    // Game thread: the next voice start reported by render(), if any.
    bool takeStarted(Started& out) { return started_.pop(out); }

    // Audio thread: takes the commands waiting, then mixes the next `frames`
    // frames into `out` (2 * frames samples). frames may be 0. A start frame
    // already mixed starts at once, and is counted late.
    void render(std::int16_t* out, int frames);

    // The frames remix() wrote again: from frame `from` up to clock().
    struct Remixed {
        std::int64_t from = 0;
        int frames = 0;
    };
    // Audio thread (or whoever renders, while render() cannot run): takes
    // the commands waiting. A start frame already mixed, but not before
    // `earliest` and within the last min(capacity, kHistoryFrames) frames,
    // is kept: the voice is mixed into those frames, and every frame from
    // the first one changed up to clock() is written again to `out`. A
    // start before what can be reached starts on its first frame, late.
    // The clock does not move. frames = 0: nothing was changed.
    Remixed remix(std::int16_t* out, int capacity, std::int64_t earliest);

    int rate() const { return rate_; }
    // Frames mixed so far: the mixer's clock.
    std::int64_t clock() const { return clockShared_.load(std::memory_order_acquire); }
    // Voices sounding or waiting for their start (audio thread's view).
    int busyVoices() const { return busyShared_.load(std::memory_order_relaxed); }
    // Voices cut short to make room, and starts that came too late for their frame.
    int stolen() const { return stolen_.load(std::memory_order_relaxed); }
    int late() const { return late_.load(std::memory_order_relaxed); }
    // Output samples the limiter changed (the sum passed the threshold).
    std::int64_t limitedSamples() const { return limited_.load(std::memory_order_relaxed); }

private:
    struct Command {
        enum class Kind { Play, PauseAll };
        Kind kind = Kind::Play;
        Play play;
    };
    struct Voice {
        bool busy = false;
        MixSound sound;
        std::int32_t left = 0, right = 0;  // gains in 1/32768
        bool loop = false;
        std::int64_t start = 0;  // frame of the mix
        std::int64_t pos = 0;    // next frame of the sound, once started
        std::uint64_t order = 0;
        std::uint32_t tag = 0;
    };
    static constexpr int kBlock = 256;
    static_assert((kHistoryFrames & (kHistoryFrames - 1)) == 0, "the history is a ring indexed by a mask");

    // A start frame before `reach` starts on `reach`; null when nothing was
    // started.
    Voice* take(const Command& command, std::int64_t reach);
    // Mixes frames [first, first + frames) of v into acc.
    void mixVoice(Voice& v, std::int32_t* acc, int frames, std::int64_t first);
    // A voice started before clock() into the kept sums; a voice that gives
    // way to it out of them, from frame `from` on.
    void mixBack(Voice& v);
    void unmixBack(const Voice& v, std::int64_t from);
    // Frames [first, first + frames) through the limiter, sums from the
    // history, the state before each kept there too.
    void limit(std::int64_t first, std::int16_t* out, int frames);
    void shareCounts();

    const int rate_;
    const float attack_, release_;
    CommandQueue<Command, 1024> commands_;
    CommandQueue<Started, 1024> started_;
    Voice voices_[kVoices];
    std::uint64_t nextOrder_ = 0;
    std::int64_t clock_ = 0;
    float envelope_ = 0, gain_ = 1;
    // The last kHistoryFrames frames: sums (two a frame), and the limiter's
    // envelope and gain before each, at frame & (kHistoryFrames - 1).
    std::vector<std::int32_t> sums_;
    std::vector<float> envelopes_, gains_;
    std::atomic<std::int64_t> clockShared_{0};
    std::atomic<int> busyShared_{0}, stolen_{0}, late_{0};
    std::atomic<std::int64_t> limited_{0};
};

}  // namespace engine
