// Listening: an instrument heard through a microphone, through SDL2's audio
// capture (48 kHz mono float, converted by SDL from what the device has),
// or, where a PulseAudio server listens, a record stream of our own
// (PulseCapture.h says why: SDL's driver there keeps memory for every change
// of a sink). Devices are named as SDL names them either way.
// The capture callback only copies samples into a lock-free ring, stamped
// with the clock, and posts a semaphore (an atomic count; the kernel is
// asked only to wake a waiting thread); it never locks, allocates or logs. A thread of its own
// takes them from there, runs HeardNotes on them and hands the notes to the
// NoteQueue as NoteDown (velocity 0: the instrument has sounded already)
// and NoteUp, so the frame thread sees them as it sees MIDI notes.
//
// Not here: echo cancelling of any kind. The game's own sounds are told
// apart by when the game started them and where they then show in the
// capture (gameSoundStarted, HeardNotes' rule).
// Nothing heard is kept or written anywhere: the samples live in the ring
// until analysed.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/HeardNotes.h"
#include "engine/input/NoteQueue.h"
#include "engine/mix/CommandQueue.h"

namespace engine {

class PulseCapture;

class SdlCapture {
public:
    // Opens the capture device named `device` (empty: the default one) and
    // starts listening. Null, with why, when there is none or it cannot be
    // opened. `clock` is the backend's clock, safe from any thread.
    static std::unique_ptr<SdlCapture> open(const std::string& device, NoteQueue& queue, std::function<double()> clock,
                                            std::string* why, HeardNotes::Settings settings = {});
    ~SdlCapture();
    SdlCapture(const SdlCapture&) = delete;
    SdlCapture& operator=(const SdlCapture&) = delete;

    // The names SDL gives the capture devices there are now.
    static std::vector<std::string> deviceNames();

    // A sound the game starts at `when` (backend time), its pitch as a MIDI
    // number (0: none) and its length (0: unknown). From one thread only
    // (the game's).
    void gameSoundStarted(double when, int midi = 0, double seconds = 0);

    const std::string& deviceName() const { return name_; }
    std::uint64_t notesHeard() const { return notesHeard_.load(); }
    std::uint64_t echoesIgnored() const { return echoesIgnored_.load(); }
    // Samples the callback could not hand on because the ring was full.
    std::uint64_t samplesDropped() const { return dropped_.load(); }

    // One stretch of captured samples; public only for the callback.
    struct Block {
        static constexpr int kMax = 1024;
        float samples[kMax];
        int count = 0;
        double time = 0;  // when its first sample was captured
    };
    void captured(const float* samples, int count);

private:
    SdlCapture(NoteQueue& queue, std::function<double()> clock, const HeardNotes::Settings& settings);
    void analyse();

    NoteQueue& queue_;
    std::function<double()> clock_;
    HeardNotes notes_;
    std::string name_;
    std::uint32_t device_ = 0;
    int rate_ = 48000;
    CommandQueue<Block, 64> blocks_;
    struct GameSound {
        double when = 0;
        int midi = 0;
        double seconds = 0;
    };
    CommandQueue<GameSound, 256> gameSounds_;
    std::atomic<bool> stop_{false};
    // Posted by the callback for each stretch of samples: the analysis
    // thread sleeps until there is something to analyse.
    sem_t ready_;
    std::atomic<std::uint64_t> notesHeard_{0};
    std::atomic<std::uint64_t> echoesIgnored_{0};
    std::atomic<std::uint64_t> dropped_{0};
    bool audioInit_ = false;
    struct PulseDeleter {
        void operator()(PulseCapture* capture) const;
    };
    std::unique_ptr<PulseCapture, PulseDeleter> pulse_;
    std::thread thread_;
};

}  // namespace engine
