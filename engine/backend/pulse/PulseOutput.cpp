#include "engine/backend/pulse/PulseOutput.h"

#include <pulse/pulseaudio.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/backend/pulse/ServerCheck.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr int kFrameBytes = 4;  // 16-bit stereo
// While lost the source is rendered this often, and the state looked at
// this often while playing (not at all while corked).
constexpr double kSilentStepSeconds = 0.01;
constexpr double kCheckSeconds = 1.0;

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string framesText(int frames, int rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%d frames (%.2f ms)", frames, rate > 0 ? 1000.0 * frames / rate : 0.0);
    return text;
}

// An underrun this soon after the queue was dropped for a note at its
// front came of the drop, not of a late request.
constexpr double kFrontSettleSeconds = 0.05;

// The buffer asked for: `frames` in all, the server's own latency included.
pa_buffer_attr bufferOf(int frames) {
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(frames * kFrameBytes);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    // Half the buffer per request: a note waits for one at most (a quarter
    // ran dry three times as often on a busy machine).
    attr.minreq = static_cast<std::uint32_t>(frames / 2 * kFrameBytes);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    return attr;
}

// A corked stream's buffer: long, with short requests, so the server's
// sink (at about half of what is left after two requests) runs at a
// quarter of a second.
pa_buffer_attr restingBuffer(int frames) {
    pa_buffer_attr attr = bufferOf(frames);
    attr.minreq = static_cast<std::uint32_t>(PulseOutput::kFirstBufferFrames / 2 * kFrameBytes);
    return attr;
}

// `event` (made on first use) calls `call` `seconds` from now.
void armEvent(pa_threaded_mainloop* loop, pa_time_event*& event, pa_time_event_cb_t call, void* self, double seconds) {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(seconds * 1e6));
    if (event) {
        api->time_restart(event, &when);
    } else {
        event = api->time_new(api, &when, call, self);
    }
}

}  // namespace

PulseOutput::~PulseOutput() { close(); }

bool PulseOutput::open(int rate, const Source& source, std::string* why, bool waitForSilent) {
    if (loop_) return true;
    waitForSilent_ = waitForSilent;
    source_ = source;
    rate_ = rate;
    scratch_.assign(static_cast<std::size_t>(std::lround(kSilentStepSeconds * 4 * rate)) * 2, 0);
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) {
        if (why) *why = "no PulseAudio main loop";
        return false;
    }
    pa_threaded_mainloop_set_name(loop_, "melkey-pulse");
    if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        if (why) *why = "no PulseAudio main loop";
        return false;
    }
    pa_threaded_mainloop_lock(loop_);
    opening_ = true;
    connect();
    // The callbacks signal when the stream plays or the connection failed;
    // the timer, when a server that took the connection never answers.
    if (opening_) armTimer(waitForSilent ? kAnswerSeconds : kOpenSeconds);
    while (opening_) pa_threaded_mainloop_wait(loop_);
    const bool ready = streamReady_.load();
    // Waiting for a server that hangs: the timer renders silently meanwhile.
    const bool waiting = !ready && lostNoted_;
    if (ready) armTimer(kCheckSeconds);
    pa_threaded_mainloop_unlock(loop_);
    if (!ready && !waiting) {
        if (why) *why = "no PulseAudio server: " + failure_;
        close();
        return false;
    }
    return true;
}

void PulseOutput::close() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (timer_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(timer_);
        timer_ = nullptr;
    }
    if (heldTimer_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(heldTimer_);
        heldTimer_ = nullptr;
    }
    const bool wasReady = everReady_;
    dropStream();
    dropContext();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    if (restarter_.joinable()) restarter_.join();
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    if (wasReady)
        logInfo("audio", "PulseAudio stream closed after " + std::to_string(underruns_.load()) + " underruns");
}

void PulseOutput::connect() {
    dropContext();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Melkey");
    if (!context_) {
        failure_ = "out of memory";
        opening_ = false;
        pa_threaded_mainloop_signal(loop_, 0);
        return;
    }
    pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
    // Never start a server: where there is none, SDL's drivers are next.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failure_ = pa_strerror(pa_context_errno(context_));
        opening_ = false;
        pa_threaded_mainloop_signal(loop_, 0);
    }
}

void PulseOutput::dropContext() {
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void PulseOutput::makeStream() {
    dropStream();
    pa_sample_spec format;
    format.format = PA_SAMPLE_S16LE;
    format.rate = static_cast<std::uint32_t>(rate_);
    format.channels = 2;
    stream_ = pa_stream_new(context_, "Melkey", &format, nullptr);
    if (!stream_) {
        lost(pa_strerror(pa_context_errno(context_)));
        return;
    }
    pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::onWrite, this);
    pa_stream_set_underflow_callback(stream_, &PulseOutput::onUnderflow, this);
    const pa_buffer_attr attr = bufferOf(sizing_.frames());
    // The buffer asked for is the whole latency, the server's own included.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    corked_.store(false);
    idleFrames_.store(0);
    sizing_.rest();
    askedFrames_ = sizing_.frames();
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        lost(pa_strerror(pa_context_errno(context_)));
    }
}

void PulseOutput::dropStream() {
    streamReady_.store(false);
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseOutput::onContextState(pa_context* context, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: out->makeStream(); break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: out->lost(pa_strerror(pa_context_errno(context))); break;
        default: break;
    }
}

void PulseOutput::onStreamState(pa_stream* stream, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY: {
            out->raisePriority();
            const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream);
            out->bufferFrames_.store(static_cast<int>(attr->tlength / kFrameBytes));
            out->requestFrames_.store(static_cast<int>(attr->minreq / kFrameBytes));
            // A stream starts at the smallest buffer: what the server made of it.
            out->floorFrames_.store(static_cast<int>(attr->tlength / kFrameBytes));
            out->floorRequest_ = static_cast<int>(attr->minreq / kFrameBytes);
            out->streamReady_.store(true);
            const std::string shape =
                "buffer " + framesText(static_cast<int>(attr->tlength / kFrameBytes), out->rate_) + ", requests of " +
                framesText(static_cast<int>(attr->minreq / kFrameBytes), out->rate_);
            if (out->opening_) {
                logInfo("audio", "PulseAudio stream at " + std::to_string(out->rate_) + " Hz, " + shape);
            } else {
                out->reopened_.fetch_add(1);
                logInfo("audio", "sound is back: PulseAudio stream, " + shape);
                out->armTimer(kCheckSeconds);
            }
            out->watchForHold();
            out->everReady_ = true;
            out->lostNoted_ = false;
            out->opening_ = false;
            pa_threaded_mainloop_signal(out->loop_, 0);
            break;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED: out->lost(pa_strerror(pa_context_errno(out->context_))); break;
        default: break;
    }
}

void PulseOutput::lost(const std::string& why) {
    streamReady_.store(false);
    if (opening_) {
        failure_ = why;
        opening_ = false;
        pa_threaded_mainloop_signal(loop_, 0);
        return;
    }
    if (!lostNoted_) {
        lostNoted_ = true;
        logWarn("audio", "the sound server went away (" + why + "): the game goes on silently until it is back");
        silentSince_ = monotonicSeconds();
        silentFrames_ = 0;
    }
    corked_.store(false);
    // The stream and the connection are let go from the timer, outside the
    // callbacks that belong to them.
    armTimer(0);
}

void PulseOutput::armTimer(double seconds) { armEvent(loop_, timer_, &PulseOutput::onTimer, this, seconds); }

void PulseOutput::watchForHold() {
    readyAt_ = monotonicSeconds();
    writtenAtReady_ = writtenFrames_.load();
    armEvent(loop_, heldTimer_, &PulseOutput::onHeldTimer, this, kHeldSeconds);
}

void PulseOutput::onHeldTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    api->time_free(event);
    out->heldTimer_ = nullptr;
    if (!out->streamReady_.load() || out->corked_.load()) return;
    // Asked for less than half of what the time since the stream started
    // holds (beyond the first buffer): the sink holds it.
    const double asked = static_cast<double>(out->writtenFrames_.load() - out->writtenAtReady_);
    const double due = (monotonicSeconds() - out->readyAt_) * out->rate_;
    if (asked - out->bufferFrames_.load() >= 0.5 * due) return;
    // The restart asks the server and waits for it: not on this loop.
    if (out->restarter_.joinable()) out->restarter_.join();
    out->restarter_ = std::thread([] {
        std::string what;
        restartHeldSink(kHeldRestartSeconds, &what);
        logDebug("audio", "the PulseAudio stream is held: " + what);
    });
}

void PulseOutput::onTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    static_cast<PulseOutput*>(self)->tick();
}

void PulseOutput::tick() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    if (opening_) {
        failure_ = "it did not answer";
        opening_ = false;
        const pa_context_state_t state = context_ ? pa_context_get_state(context_) : PA_CONTEXT_FAILED;
        if (waitForSilent_ && PA_CONTEXT_IS_GOOD(state)) {
            // Still connecting: the server hangs. The game goes on, and the
            // connection stands until it answers.
            lostNoted_ = true;
            logWarn("audio", "the sound server does not answer: the game goes on silently until it does");
            silentSince_ = monotonicSeconds();
            silentFrames_ = 0;
            armTimer(kSilentStepSeconds);
        }
        pa_threaded_mainloop_signal(loop_, 0);
        return;
    }
    if (!streamReady_.load()) {
        renderSilently();
        const pa_context_state_t state = context_ ? pa_context_get_state(context_) : PA_CONTEXT_FAILED;
        const double now = monotonicSeconds();
        static_assert(kRetrySeconds >= kSilentStepSeconds);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            dropStream();
            if (now - lastRetry_ >= kRetrySeconds) {
                lastRetry_ = now;
                connect();
            }
        } else if (state == PA_CONTEXT_READY && (!stream_ || pa_stream_get_state(stream_) == PA_STREAM_FAILED ||
                                                 pa_stream_get_state(stream_) == PA_STREAM_TERMINATED)) {
            if (now - lastRetry_ >= kRetrySeconds) {
                lastRetry_ = now;
                makeStream();
            }
        }
        if (!streamReady_.load()) armTimer(kSilentStepSeconds);
        return;
    }
    const int underruns = heardUnderruns_.load();
    const bool timed = monotonicSeconds() - lastTimed_.load() < kTimedHoldSeconds;
    const int frames = sizing_.second(underruns - underrunsSeen_, timed);
    underrunsSeen_ = underruns;
    if (frames != askedFrames_) {
        const bool up = frames > askedFrames_;
        setBuffer(frames);
        (up ? raised_ : lowered_).fetch_add(1);
        logInfo("audio", std::string("sound buffer ") + (up ? "raised" : "lowered") + " to " +
                             framesText(askedFrames_, rate_) + " after " + std::to_string(underruns) +
                             " underruns while sounding (" + std::to_string(underruns_.load()) + " in all)");
    }
    if (idleFrames_.load() >= static_cast<std::int64_t>(kIdleSeconds * rate_) && !timed) {
        rest();
        api->time_free(timer_);
        timer_ = nullptr;
        return;
    }
    armTimer(kCheckSeconds);
}

void PulseOutput::rest() {
    // Nothing sounds: the stream stops at the server, asking for a buffer
    // long enough that the sink idles too, and this timer stops until
    // wake(). The next stream starts again from the smallest buffer.
    if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(op);
    const pa_buffer_attr attr = restingBuffer(kRestBufferFrames);
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) pa_operation_unref(op);
    corked_.store(true);
    sizing_.rest();
    askedFrames_ = sizing_.frames();
}

void PulseOutput::raisePriority() {
    if (priorityTried_) return;
    priorityTried_ = true;
    // Like the server's own threads: round-robin real time where allowed
    // (root, RLIMIT_RTPRIO), not handed on to any child process.
    sched_param param{};
    param.sched_priority = kRealtimePriority;
#ifdef SCHED_RESET_ON_FORK
    const int policy = SCHED_RR | SCHED_RESET_ON_FORK;
#else
    const int policy = SCHED_RR;
#endif
    if (sched_setscheduler(0, policy, &param) == 0) {
        realtime_.store(true);
        logInfo("audio", "the sound stream's thread runs at real-time priority " + std::to_string(kRealtimePriority));
    } else {
        logInfo("audio", "the sound stream's thread runs at normal priority (real time is not allowed here)");
    }
}

void PulseOutput::renderSilently() {
    // The source keeps its clock on the wall clock while nothing plays, so
    // notes due meanwhile pass unheard instead of bunching up on return.
    const double now = monotonicSeconds();
    if (silentSince_ <= 0) silentSince_ = now;
    silentFrames_ += (now - silentSince_) * rate_;
    silentSince_ = now;
    const int most = static_cast<int>(scratch_.size() / 2);
    while (silentFrames_ >= 1) {
        const int frames = std::min(most, static_cast<int>(silentFrames_));
        source_.render(source_.self, scratch_.data(), frames, -1);
        silentFrames_ -= frames;
    }
}

void PulseOutput::setBuffer(int frames) {
    askedFrames_ = std::min(frames, kMaxBufferFrames);
    const pa_buffer_attr attr = bufferOf(askedFrames_);
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, &PulseOutput::onBufferSet, this)) {
        pa_operation_unref(op);
    }
    // What the server granted is read back when the change has gone through.
    bufferFrames_.store(askedFrames_);
    requestFrames_.store(askedFrames_ / 2);
}

void PulseOutput::onBufferSet(pa_stream* stream, int success, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    if (!success || out->corked_.load()) return;
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream);
    if (!attr) return;
    out->bufferFrames_.store(static_cast<int>(attr->tlength / kFrameBytes));
    out->requestFrames_.store(static_cast<int>(attr->minreq / kFrameBytes));
}

void PulseOutput::onWrite(pa_stream* stream, std::size_t bytes, void* self) {
    static_cast<PulseOutput*>(self)->writeRendered(stream, bytes);
}

void PulseOutput::writeRendered(pa_stream* stream, std::size_t bytes) {
    // The real-time path: the server's own memory, the source's render,
    // nothing else.
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) return;
        const int frames = static_cast<int>(std::min(size, bytes) / kFrameBytes);
        if (frames <= 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        // What the server asks for is what its queue lacks of the buffer.
        const int queued =
            std::max(bufferFrames_.load(std::memory_order_relaxed) - static_cast<int>(bytes / kFrameBytes), 0);
        source_.render(source_.self, static_cast<std::int16_t*>(data), frames, queued);
        pa_stream_write(stream, data, static_cast<std::size_t>(frames) * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= static_cast<std::size_t>(frames) * kFrameBytes;
        if (source_.sounding(source_.self)) {
            idleFrames_.store(0, std::memory_order_relaxed);
        } else {
            idleFrames_.fetch_add(frames, std::memory_order_relaxed);
        }
        writtenFrames_.fetch_add(frames, std::memory_order_relaxed);
    }
}

void PulseOutput::onUnderflow(pa_stream*, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    out->underruns_.fetch_add(1, std::memory_order_relaxed);
    // A gap in silence is not heard (the game starting up, say): only a
    // gap while a voice sounded makes the buffer grow.
    if (out->idleFrames_.load(std::memory_order_relaxed) == 0 &&
        monotonicSeconds() - out->frontAt_.load(std::memory_order_relaxed) > kFrontSettleSeconds)
        out->heardUnderruns_.fetch_add(1, std::memory_order_relaxed);
}

bool PulseOutput::wake() {
    if (!loop_) return false;
    pa_threaded_mainloop_lock(loop_);
    idleFrames_.store(0);
    const bool wasCorked = corked_.load() && stream_ && streamReady_.load();
    if (wasCorked) {
        // The silence queued at rest goes, and a buffer's worth rendered now
        // (the note that woke the stream first) stands ready before the
        // stream runs: the sink plays it at once, with no wait for the
        // server to ask and no underrun.
        corked_.store(false);
        setBuffer(sizing_.frames());
        if (askedFrames_ == kFirstBufferFrames && floorFrames_.load() > 0) {
            bufferFrames_.store(floorFrames_.load());
            requestFrames_.store(floorRequest_);
        }
        if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
        writeRendered(stream_, static_cast<std::size_t>(bufferFrames_.load()) * kFrameBytes);
        if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(op);
        armTimer(kCheckSeconds);
    }
    pa_threaded_mainloop_unlock(loop_);
    return wasCorked;
}

bool PulseOutput::queueSilent() const {
    // A request more than the buffer: the chunk in which the last voice
    // ended counts as silent, and the one before it may still hold its end.
    const std::int64_t queued = bufferFrames_.load() + requestFrames_.load();
    return streamReady_.load() && !corked_.load() && idleFrames_.load() >= queued &&
           monotonicSeconds() - lastTimed_.load() >= kTimedHoldSeconds;
}

PulseOutput::Placed PulseOutput::playQueued(bool (*start)(void* self, bool atFront), void* self) {
    if (!loop_) return start(self, false) ? Placed::AfterQueue : Placed::NotStarted;
    pa_threaded_mainloop_lock(loop_);
    if (stream_ && streamReady_.load() && corked_.load()) {
        pa_threaded_mainloop_unlock(loop_);
        return Placed::Resting;
    }
    // Not corked either: the rest begins only with this lock held.
    const bool running = stream_ && streamReady_.load();
    const bool front = running && queueSilent();
    Placed placed = Placed::NotStarted;
    if (start(self, front)) {
        // A voice sounds: the stream is not to be corked now.
        idleFrames_.store(0);
        placed = Placed::AfterQueue;
        if (front) {
            frontAt_.store(monotonicSeconds());
            frontWrites_.fetch_add(1);
            // The silence queued goes, and a buffer's worth with the new voice
            // at its front takes its place, as when a stream at rest wakes.
            if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
            writeRendered(stream_, static_cast<std::size_t>(bufferFrames_.load()) * kFrameBytes);
            placed = Placed::AtFront;
        } else if (running && source_.remix && writeRemixed()) {
            placed = Placed::InQueue;
        }
    }
    pa_threaded_mainloop_unlock(loop_);
    return placed;
}

bool PulseOutput::writeRemixed() {
    void* data = nullptr;
    // The size libpulse chooses: a block of its pool, far more than a buffer.
    std::size_t size = static_cast<std::size_t>(-1);
    if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data) return false;
    const int frames =
        source_.remix(source_.self, static_cast<std::int16_t*>(data), static_cast<int>(size / kFrameBytes));
    if (frames <= 0) {
        pa_stream_cancel_write(stream_);
        return false;
    }
    // Written over the last frames queued: the write index ends where it was.
    const auto bytes = static_cast<std::int64_t>(frames) * kFrameBytes;
    pa_stream_write(stream_, data, static_cast<std::size_t>(bytes), nullptr, -bytes, PA_SEEK_RELATIVE);
    queueRewrites_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void PulseOutput::noteTimed() { lastTimed_.store(monotonicSeconds(), std::memory_order_relaxed); }

}  // namespace engine
