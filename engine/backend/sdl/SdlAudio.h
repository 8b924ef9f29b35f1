// Sound through our own mixer (engine/mix) in SDL's audio callback:
// SDL_mixer only opens the device and decodes each file once to PCM in the
// device's format. 32 voices, the oldest giving way. A sound started at once
// begins on the first frame the callback has not yet mixed; a sound with a
// due time begins on the frame of that time on the audio clock, which is
// tied to the backend's clock and follows it without drift. Without a sound
// card the game goes on silently.
//
// In a browser with an AudioWorklet, the page's worklet mixes by the same
// rules (engine/backend/web/WebAudio.h) and SDL's web audio only decodes
// while sounds load; without one, SDL's web audio plays.
//
// Where a PulseAudio (or PipeWire) server listens, the mixer plays through a
// stream of our own on it (engine/backend/pulse/PulseOutput.h: a smaller
// buffer, corked at rest, reconnected when the server comes back) and SDL's
// audio device stays closed; SDL's drivers serve every other system, or all
// of them when SDL_AUDIODRIVER names one. There a key's or a MIDI note
// starts a fixed 1.5 ms after its arrival on the clock of the frame the
// server reads, mixed into the frames already queued, so however large the
// buffer has grown it is not in the note's wait.
//
// On SDL's drivers (SdlAudioWatch.cpp) a watcher thread notices a device
// that went away (SDL_AUDIODEVICEREMOVED, or callbacks that stopped coming:
// SDL 2.26 says nothing of a server that hangs), says so in one line, and
// opens the device again every kReopenSeconds until it plays; meanwhile a
// second thread renders the mixer silently on the wall clock, so timed
// notes pass on their frames. A device that is open but not yet asking for
// sound steadily is left to start (a PulseAudio null sink that had rendered
// 2 s ahead while idle has its clock started afresh, ServerCheck.h): the
// callback itself renders the frames the wall clock says it missed before
// its own. Whoever renders holds
// a token taken without waiting, so the mixer is never rendered twice at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/backend/pulse/PulseOutput.h"
#include "engine/mix/Mixer.h"

union SDL_Event;

namespace engine {

class SdlAudio {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = Mixer::kVoices;
    // Frames per mixer callback asked for; 512 if the device refuses 256.
    static constexpr int kBufferFrames = 256;
    static constexpr int kFallbackBufferFrames = 512;
    // SDL's device: no callback for this long means it is gone; a gone
    // device is tried again this often.
    static constexpr double kStallSeconds = 0.5;
    static constexpr double kReopenSeconds = 0.1;
    // A device opened that has not asked for sound steadily this long is
    // opened anew (beyond a null sink's 2 s tick).
    static constexpr double kFirstSoundSeconds = 4.0;
    // How long a PulseAudio server is given to answer before SDL's drivers
    // are let near it.
    static constexpr double kAnswerSeconds = 1.0;

    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the default audio device; false (and `why`) when there is none.
    // `clockStart` and `tickSeconds` are the backend's clock
    // (SDL_GetPerformanceCounter ticks at its zero, seconds a tick).
    bool open(std::uint64_t clockStart, double tickSeconds, std::string* why);
    bool isOpen() const { return open_; }
    // What plays the sound: "pulseaudio" (our stream, or SDL's driver of
    // that name), or the SDL driver's name; empty while closed.
    std::string driver() const;
    // Whether the stream is our own on a PulseAudio server.
    bool ownPulseStream() const;
    // On SDL's drivers: true while the device asks for sound steadily;
    // false from its going away until a reopened one does.
    bool sdlPlaying() const { return sdlPlaying_.load(std::memory_order_relaxed); }
    // SDL devices opened after the first (reopens).
    int sdlReopened() const { return sdlReopened_.load(std::memory_order_relaxed); }
    // The PulseAudio stream, for measurements; null without one.
    const PulseOutput* pulse() const { return pulse_.get(); }

    // Decodes once per name; 0 when the bytes are not a sound.
    SoundId load(const std::string& name, const std::vector<std::uint8_t>& bytes);
    // Starts on the first frame not yet mixed or, timed, on the frame of
    // backend time `when` plus scheduleLead(). Returns the voice's tag
    // (0: not played).
    std::uint32_t play(const SoundStart& start);
    // Starts a sound that input asked for on the frame of its arrival time
    // (backend seconds) plus inputLead() (our PulseAudio stream: 1.5 ms after
    // the frame its server read then), so every note waits as long; at
    // once when that frame is already out of reach.
    std::uint32_t playFrom(const SoundStart& start, double arrival);
    // The name a sound was loaded under (empty: unknown).
    const std::string& nameOf(SoundId id) const;
    void haltAll();
    // The game is going to rest: lets go of what only loading needed.
    void settle();

    // What the device really gave: rate, and frames per mixer callback as
    // measured in the callback (0 until it has run once).
    int obtainedRate() const { return rate_; }
    int obtainedBufferFrames() const { return callbackFrames_.load(); }
    // Sounds cut short to make room for a new one.
    int stolenChannels() const { return mixer_ ? mixer_->stolen() : 0; }

    // The mixer frame on which a sound due at backend time `when` starts:
    // the audio clock's frame for that time plus scheduleLead().
    std::int64_t frameFor(double when) const;
    // A timed sound's frame: frameFor(when), less what the PulseAudio
    // stream's buffer has grown by, so a grown buffer does not delay it.
    std::int64_t timedFrame(double when) const;
    // Frames between a due time and its start: far enough ahead that the
    // callback has not mixed that frame yet when the play call reaches it.
    std::int64_t scheduleLead() const;
    // Frames between an input's arrival and its sound's start: one request
    // of the device and a margin for the game's handling.
    std::int64_t inputLead() const;
    // Our PulseAudio stream: the frame its server reads from the queue at
    // backend time `when` (kAsSoonAsPossible while not known).
    std::int64_t readFrame(double when) const;
    // The mixer, for measurements (voice starts, clock); null while closed.
    Mixer* mixer() { return mixer_.get(); }

    // The callback's own cost, summed over every callback since open.
    struct CallbackCost {
        std::uint64_t callbacks = 0;
        double seconds = 0, worst = 0;
    };
    CallbackCost callbackCost() const;

    // For measurements: called at the end of every callback, on the audio
    // thread, with the backend times the callback began and ended. It must
    // not block or allocate. Null stops it; the hook must outlive its use.
    struct MixWatch {
        void (*call)(void* self, double began, double ended) = nullptr;
        void* self = nullptr;
    };
    void setMixWatch(const MixWatch* watch) { mixWatch_.store(watch, std::memory_order_release); }

private:
    static void fill(void* self, std::uint8_t* stream, int len);
    // The real-time path of both outputs: clock, mix, cost. Without
    // `followClock` the audio clock stays as it is. `queued`: the frames
    // our PulseAudio stream's server holds ahead of these (-1: unknown).
    void mix(std::int16_t* out, int frames, bool followClock = true, int queued = -1);
    // Our PulseAudio stream, its lock held: voices just started among the
    // frames queued are mixed into them (Mixer::remix).
    int remixQueued(std::int16_t* out, int capacity);
    // An input's or a tune's note on our running PulseAudio stream: at the
    // front of a silent queue, or among the frames queued
    // (PulseOutput::playQueued), a fixed time after its arrival (`when`) or
    // its due time (`when`, s.timed).
    std::uint32_t startQueued(const SoundStart& s, double when);
    // Its frame among the frames queued.
    std::int64_t inputFrame(double arrival) const;
    bool openPulse();
    bool openSdl(std::string* why);
#ifdef __EMSCRIPTEN__
    bool openWeb();
    // SDL's web audio, open only while sounds are decoded.
    bool openWebDecoder();
    // Timed: `fromNow` is the due time's distance from now in seconds
    // (negative when past); untimed: at once.
    std::uint32_t startWeb(const SoundStart& s, bool timed, double fromNow);
    bool web_ = false;
    bool webDecoderOpen_ = false;
#endif
    // SDL_mixer's device at `rate` (any rate the device likes when 0).
    bool openSdlDevice(int rate, std::string* why);
    // May wait as long as a hung server keeps SDL's audio thread.
    void closeSdlDevice();
    // The watcher threads of SDL's device: loss and reopen; the silent clock.
    // Without `deviceOpen` the watcher opens the first device itself.
    void startSdlWatch(bool deviceOpen);
    void stopSdlWatch();
    void watchSdl();
    // A reopened device that does not ask for sound: its server's sink may
    // hold it (ServerCheck.h); on the watcher thread, waits half a second at most.
    void restartHeldSinkOfSdl();
    // Whether SDL's drivers may play on a PulseAudio server (its own
    // driver, ALSA's pulse plugin) that took the connection and does not
    // answer; waits kAnswerSeconds at most.
    static bool sdlServerHangs();
    void keepSdlClock();
    // With the render token held: the mixer's clock brought up to the wall
    // clock, silently.
    void renderSilentlyToNow();
    static int onSdlEvent(void* self, SDL_Event* event);
    // Before a voice starts: a corked stream wakes, and its clock is taken
    // afresh (it stood still meanwhile).
    void wakeOutput();
    // A note that wakes a stream at rest: queued first, then the stream is
    // woken with it at the front.
    std::uint32_t startWaking(const SoundStart& s);
    bool outputResting() const;
    std::uint32_t start(const SoundStart& s, std::int64_t frame);
    void close();

    bool open_ = false;
    int rate_ = 0;
    bool pitchNoted_ = false;
    bool decoderOpen_ = false;
    std::uint64_t clockStart_ = 0;
    double tickSeconds_ = 0;
    std::unique_ptr<Mixer> mixer_;
    // Only a desktop build has PulseOutput's code; elsewhere pulse_ stays
    // null, and its deleter is never called.
    struct PulseDeleter {
        void operator()(PulseOutput* stream) const;
    };
    std::unique_ptr<PulseOutput, PulseDeleter> pulse_;
    std::atomic<int> callbackFrames_{0};
    // Audio clock: the mixer frame at backend time 0, as seen by the
    // callback, smoothed. Written by the callback only.
    std::atomic<double> frameAtZero_{0};
    std::atomic<bool> clockKnown_{false};
    // Our PulseAudio stream: the frame its server reads at backend time 0,
    // smoothed alike. Known once the clock is.
    std::atomic<double> readAtZero_{0};
    std::atomic<bool> readKnown_{false};
    std::atomic<std::uint64_t> callbacks_{0}, costTicks_{0}, worstTicks_{0};
    std::atomic<const MixWatch*> mixWatch_{nullptr};
    // SDL's device and its watchers. sdlLock_ keeps load()'s decoding off a
    // device being closed or opened (sdlUsable_); no blocking call holds it.
    // The mode says what the callback does: Live mixes and follows the
    // clock; Rejoining renders what it missed first and keeps the clock;
    // Gone writes silence while the silent clock thread renders.
    enum class SdlMode { Live, Rejoining, Gone };
    std::mutex sdlLock_;
    bool sdlUsable_ = false;
    std::thread sdlWatcher_, sdlClock_;
    std::atomic<SdlMode> sdlMode_{SdlMode::Gone};
    std::atomic<bool> rendering_{false};
    std::atomic<bool> sdlWatching_{false}, sdlRemoved_{false}, sdlPlaying_{false};
    std::atomic<int> sdlReopened_{0};
    bool sdlStartsOpen_ = true;
    // Whether the watcher is inside SDL's calls that wait on a hung server,
    // or was left behind there by close().
    std::shared_ptr<std::atomic<int>> sdlWatcherPlace_;
    std::vector<std::int16_t> silentScratch_;
    bool sdlSubsystem_ = false;
    // Decoded samples, kept until the device is closed (voices point into them).
    std::map<SoundId, std::vector<std::int16_t>> pcm_;
    // Sounds loaded while SDL's device was away, decoded when first played.
    std::map<SoundId, std::vector<std::uint8_t>> awaiting_;
    // With sdlLock_ held and SDL_mixer's device open.
    bool decodeWithSdl(const std::vector<std::uint8_t>& bytes, std::vector<std::int16_t>& samples);
    std::map<SoundId, std::vector<std::int16_t>>::iterator decodeAwaited(SoundId id);
    std::map<std::string, SoundId> byName_;
    SoundId next_ = 1;
    std::uint32_t nextTag_ = 1;
};

}  // namespace engine
