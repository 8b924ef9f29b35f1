// A playback stream of our own on a PulseAudio server (PipeWire's server
// speaks the same protocol), through libpulse's threaded main loop.
//
// Why not SDL's PulseAudio driver: it asks for its own latency and never
// pauses its stream, so it sends silence 187 times a second at rest. Here:
// - the buffer asked for is the smallest that holds: 128 frames, doubled
//   after each second with an underrun and halved again after a quiet
//   spell, never while a tune's timed notes play (BufferSizing.h; each
//   choice and the underrun count are logged at Info);
// - the libpulse thread that feeds the server runs at real-time priority
//   where the system allows it, as the server's own threads do, so a busy
//   machine does not starve the stream;
// - after kIdleSeconds with no voice sounding the stream is corked and
//   asks for a long buffer, so the server's sink, which runs at the
//   shortest latency its streams ask for, idles too; the next note flushes
//   that buffer, writes a buffer's worth starting with the note and
//   uncorks, so it sounds as soon as the server takes the stream up;
// - a key's note that comes while the queue holds only silence (no voice
//   for a buffer and a request, no tune playing) takes the queue's place:
//   the silence is dropped and a buffer's worth starting with the note is
//   written at once, so it waits for neither the lead nor the buffer;
// - a key's note that comes while other voices sound, and a tune's note
//   whose place is among the frames queued, is mixed into them, from just
//   ahead of where the server reads, and those frames are written again
//   over the queued ones (PulseAudio lets a client write behind its write
//   index, and rewinds the sink if it has read that far): the buffer is
//   not in the keys' latency, nor in a tune's timing, at any size;
// - when the server goes away (killed, restarted) or the stream is killed
//   (its sink removed), one line says so, the source keeps being rendered
//   silently on the wall clock (so timed notes keep their schedule), and a
//   new connection is tried every kRetrySeconds until a server answers;
// - a new stream the server does not ask for sound within kHeldSeconds is
//   held by an idle sink's silence rendered ahead (a null sink's 2 s): the
//   sink's clock is started afresh from a thread of its own
//   (ServerCheck.h), so the stream plays at once.
//
// Threads: the source's render() runs on libpulse's main-loop thread inside
// the stream's write callback, where nothing of ours locks, allocates or
// logs. State changes (lost, back, buffer raised) are logged from the same
// thread but outside the write callback. The game thread calls only wake()
// and the getters; wake() takes the main loop's lock for a moment (and,
// waking a stream at rest, renders the first buffer under it).
//
// What it does not do: choose a device (the server's default sink is
// followed), record, or resample (the source renders at the rate given).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/backend/pulse/BufferSizing.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

namespace engine {

class PulseOutput {
public:
    static constexpr int kFirstBufferFrames = BufferSizing::kFloor;
    static constexpr int kMaxBufferFrames = BufferSizing::kCeiling;
    // A voice-less stream is corked after this long.
    static constexpr double kIdleSeconds = 3.0;
    // The buffer a corked stream asks for: the sink then wakes a few times a
    // second, not every half millisecond.
    static constexpr int kRestBufferFrames = 24000;
    // The buffer stays as it is this long after a timed note was played.
    static constexpr double kTimedHoldSeconds = 3.0;
    // Real-time priority of the libpulse thread, under PulseAudio's own (5).
    static constexpr int kRealtimePriority = 4;
    static constexpr double kRetrySeconds = 0.05;
    // A server that takes the connection but does not answer this long is
    // given up at start.
    static constexpr double kOpenSeconds = 2.0;
    static constexpr double kAnswerSeconds = 1.0;
    static constexpr double kHeldSeconds = 0.15;
    static constexpr double kHeldRestartSeconds = 0.5;

    // What the stream plays: interleaved 16-bit stereo frames. render() runs
    // on the real-time path and is told how many frames are queued at the
    // server ahead of those it renders (-1: none is, the stream is away);
    // sounding() says whether any voice sounds. remix(), where given, writes
    // again the queued frames that voices just started reach (up to
    // `capacity`, ending where render() stopped) and says how many.
    struct Source {
        void (*render)(void* self, std::int16_t* out, int frames, int queued) = nullptr;
        bool (*sounding)(void* self) = nullptr;
        int (*remix)(void* self, std::int16_t* out, int capacity) = nullptr;
        void* self = nullptr;
    };

    PulseOutput() = default;
    ~PulseOutput();
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    // Connects to the server libpulse finds (never starting one) and opens
    // a stream at `rate`. False and `why` when no server answers. With
    // `waitForSilent`, a server that took the connection but does not answer
    // within kAnswerSeconds (one that hangs) is waited for instead: one line
    // says so, the source is rendered silently, and the stream starts when
    // the server answers.
    bool open(int rate, const Source& source, std::string* why, bool waitForSilent = false);
    void close();
    bool isOpen() const { return loop_ != nullptr; }

    // Game thread, before a voice is started, or just after it when the
    // stream rests: uncorks a corked stream (its first buffer rendered and
    // written first) and keeps it from being corked now. True when it was
    // corked (the audio clock was taken afresh).
    bool wake();
    // Game thread: whether everything queued at the server is silence (no
    // voice sounded in the last buffer and a request written), with no tune
    // playing: a note may then go to the queue's front.
    bool queueSilent() const;
    // Game thread: an input's or a tune's note (a tune's never goes to the
    // front: noteTimed() comes first). `start` starts its voice (false when
    // it did not), told whether the note goes to the queue's front: the
    // queue is silent (queueSilent()), so it is dropped and a buffer's worth
    // rendered now, the new voice first, takes its place, and the note is
    // heard as soon as the server plays on. Otherwise the voice is started
    // among the frames queued and those it reaches are written again with
    // it (Source::remix). All with the stream's lock held, so no request
    // comes between. What was done; the audio clock is to be taken afresh
    // after a note at the front. A stream corked since the caller last
    // looked (the rest began in between) starts nothing and says Resting:
    // the note is to wake it (wake()), or it would wait for the next one.
    enum class Placed { NotStarted, AtFront, InQueue, AfterQueue, Resting };
    Placed playQueued(bool (*start)(void* self, bool atFront), void* self);
    // Game thread: a timed note was played; the buffer is held as it is
    // for kTimedHoldSeconds.
    void noteTimed();

    // The buffer in frames as the server granted it, and frames per request.
    int bufferFrames() const { return bufferFrames_.load(std::memory_order_relaxed); }
    int requestFrames() const { return requestFrames_.load(std::memory_order_relaxed); }
    int underruns() const { return underruns_.load(std::memory_order_relaxed); }
    // Those that came while a voice sounded (the ones heard).
    int heardUnderruns() const { return heardUnderruns_.load(std::memory_order_relaxed); }
    bool corked() const { return corked_.load(std::memory_order_relaxed); }
    // False between the server going away and a stream on a server again.
    bool playing() const { return streamReady_.load(std::memory_order_relaxed); }
    // Streams made after the first (reconnections).
    int reopened() const { return reopened_.load(std::memory_order_relaxed); }
    // Times the buffer was raised and lowered while playing.
    int raised() const { return raised_.load(std::memory_order_relaxed); }
    int lowered() const { return lowered_.load(std::memory_order_relaxed); }
    // Notes put at the front of a silent queue (playQueued).
    int frontWrites() const { return frontWrites_.load(std::memory_order_relaxed); }
    // Notes mixed into the frames already queued (playQueued).
    int queueRewrites() const { return queueRewrites_.load(std::memory_order_relaxed); }
    // Whether the libpulse thread got real-time priority.
    bool realtime() const { return realtime_.load(std::memory_order_relaxed); }

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onBufferSet(pa_stream* stream, int success, void* self);
    static void onTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onHeldTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);

    // Main-loop thread (or with its lock held).
    void connect();
    void makeStream();
    void dropStream();
    void dropContext();
    void lost(const std::string& why);
    void armTimer(double seconds);
    void tick();
    void renderSilently();
    void setBuffer(int frames);
    void rest();
    // Renders `bytes` of the source into the stream.
    void writeRendered(pa_stream* stream, std::size_t bytes);
    // The frames queued that voices just started reach, written again.
    bool writeRemixed();
    void raisePriority();
    // A new stream: looks kHeldSeconds on whether its sink holds it.
    void watchForHold();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* timer_ = nullptr;
    // A new stream's check for a sink that holds it, and the thread that
    // restarts the sink (joined before another starts, and by close()).
    pa_time_event* heldTimer_ = nullptr;
    double readyAt_ = 0;
    std::int64_t writtenAtReady_ = 0;
    std::thread restarter_;
    Source source_;
    int rate_ = 0;
    int askedFrames_ = kFirstBufferFrames;
    BufferSizing sizing_;
    // What the server granted for the smallest buffer (the next wake's).
    std::atomic<int> floorFrames_{0};
    int floorRequest_ = 0;
    bool priorityTried_ = false;
    bool opening_ = true;
    bool waitForSilent_ = false;
    bool lostNoted_ = false;
    bool everReady_ = false;
    // Lost: when the silent rendering last caught up (monotonic seconds).
    double silentSince_ = 0;
    double silentFrames_ = 0;
    double lastRetry_ = 0;
    std::vector<std::int16_t> scratch_;
    // Frames written with no voice sounding, counted by the write callback.
    std::atomic<std::int64_t> idleFrames_{0};
    // Frames written in all, by the write callback.
    std::atomic<std::int64_t> writtenFrames_{0};
    std::atomic<int> bufferFrames_{0}, requestFrames_{0}, underruns_{0}, heardUnderruns_{0}, reopened_{0}, raised_{0},
        lowered_{0};
    // When the last timed note was played (monotonic seconds).
    std::atomic<double> lastTimed_{-1e9};
    // When the queue was last dropped for a note at its front: an underrun
    // the drop itself brings about is not one heard.
    std::atomic<double> frontAt_{-1e9};
    std::atomic<int> frontWrites_{0}, queueRewrites_{0};
    std::atomic<bool> realtime_{false};
    int underrunsSeen_ = 0;
    std::atomic<bool> corked_{false}, streamReady_{false};
    std::string failure_;
};

}  // namespace engine
