#include "engine/backend/pulse/ServerCheck.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace engine {
namespace {

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One connection on a main loop of its own, run only until a deadline.
class Conversation {
public:
    explicit Conversation(double seconds) : until_(monotonicSeconds() + seconds) {
        loop_ = pa_mainloop_new();
        if (!loop_) return;
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Melkey check");
        // Never start a server: a missing one is an answer of its own.
        if (context_ && pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            failed_ = true;
        }
    }
    ~Conversation() {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) pa_mainloop_free(loop_);
    }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // Runs the loop until `done` holds, the connection fails or the
    // deadline passes; false unless `done` held.
    bool runUntil(const std::function<bool()>& done) {
        if (!loop_ || !context_ || failed_) return false;
        while (!done()) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
            const double left = until_ - monotonicSeconds();
            if (left <= 0) {
                timedOut_ = true;
                return false;
            }
            if (pa_mainloop_prepare(loop_, static_cast<int>(left * 1e6) + 1) < 0 || pa_mainloop_poll(loop_) < 0 ||
                pa_mainloop_dispatch(loop_) < 0) {
                return false;
            }
        }
        return true;
    }
    bool connected() {
        return runUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
    }
    // Waits for an operation to finish; the operation is let go either way.
    bool finish(pa_operation* op) {
        if (!op) return false;
        const bool done = runUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        if (!done) pa_operation_cancel(op);
        pa_operation_unref(op);
        return done;
    }
    bool timedOut() const { return timedOut_; }
    pa_context* context() { return context_; }

private:
    double until_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool failed_ = false, timedOut_ = false;
};

// Rendered ahead by more than this beyond what the streams ask: held.
constexpr pa_usec_t kHeldBeyondUsec = 200000;

struct SinkFound {
    bool found = false;
    std::uint32_t index = PA_INVALID_INDEX;
    std::uint32_t monitor = PA_INVALID_INDEX;
    pa_sink_state_t state = PA_SINK_INVALID_STATE;
    // How far ahead it has rendered, and how far its streams let it.
    pa_usec_t ahead = 0, configured = 0;
    int streams = 0, recorders = 0;
};

}  // namespace

ServerAnswer askPulseServer(double seconds) {
    Conversation talk(seconds);
    if (talk.connected()) return ServerAnswer::Answers;
    return talk.timedOut() ? ServerAnswer::Silent : ServerAnswer::Absent;
}

bool restartHeldSink(double seconds, std::string* what) {
    Conversation talk(seconds);
    if (!talk.connected()) {
        if (what) *what = talk.timedOut() ? "the server did not answer" : "no server";
        return false;
    }
    pa_context* context = talk.context();
    SinkFound sink;
    const auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* self) {
        if (eol || !info) return;
        auto* found = static_cast<SinkFound*>(self);
        found->found = true;
        found->index = info->index;
        found->state = info->state;
        found->monitor = info->monitor_source;
        found->ahead = info->latency;
        found->configured = info->configured_latency;
    };
    if (!talk.finish(pa_context_get_sink_info_by_name(context, "@DEFAULT_SINK@", onSink, &sink)) || !sink.found) {
        if (what) *what = "no default sink";
        return false;
    }
    const auto onInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
        if (eol || !info) return;
        auto* found = static_cast<SinkFound*>(self);
        if (info->sink == found->index) ++found->streams;
    };
    if (!talk.finish(pa_context_get_sink_input_info_list(context, onInput, &sink))) {
        if (what) *what = "no list of streams";
        return false;
    }
    const auto onRecorder = [](pa_context*, const pa_source_output_info* info, int eol, void* self) {
        if (eol || !info) return;
        auto* found = static_cast<SinkFound*>(self);
        if (info->source == found->monitor) ++found->recorders;
    };
    if (!talk.finish(pa_context_get_source_output_info_list(context, onRecorder, &sink))) {
        if (what) *what = "no list of recordings";
        return false;
    }
    // Only a sink further ahead than its streams let it holds them (a sink
    // that rewinds, as a sound card's does, never is); one recorded from its
    // monitor would leave a gap in the recording; a suspended one was
    // suspended by someone who meant it.
    const bool held = sink.streams > 0 && sink.ahead > sink.configured + kHeldBeyondUsec;
    if (!held || sink.recorders > 0 || sink.state == PA_SINK_SUSPENDED) {
        if (what) {
            *what = std::to_string(sink.streams) + " streams on the sink, " + (held ? "held" : "not held") + ", " +
                    std::to_string(sink.recorders) + " recording it: left as it is";
        }
        return false;
    }
    // Both sent at once: the server takes them in order, so the resume
    // follows the suspend even if this side stops waiting.
    pa_operation* suspend = pa_context_suspend_sink_by_index(context, sink.index, 1, nullptr, nullptr);
    pa_operation* resume = pa_context_suspend_sink_by_index(context, sink.index, 0, nullptr, nullptr);
    const bool suspended = talk.finish(suspend);
    const bool done = talk.finish(resume) && suspended;
    if (what) *what = done ? "the sink's clock was started afresh" : "the sink did not take the restart";
    return done;
}

}  // namespace engine
