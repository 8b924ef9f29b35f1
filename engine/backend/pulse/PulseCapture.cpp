/*
 * Records mono float sound from a PulseAudio source and hands it to a handler on the main loop's
 * own thread. open() goes through main loop, context, list of sources and record stream, each step
 * needing the one before, and sleeps in waitFor() until a callback signals progress or the time is
 * up. The callbacks run with the main loop's lock held, so the fields they share with open() and
 * close() need no other lock. Once open() has returned Yes, onRead() carries the sound until
 * close() takes it all down in reverse order.
 */
#include "engine/backend/pulse/PulseCapture.h"

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <vector>

#include "engine/base/Log.h"

namespace engine {

namespace {

// A server that took the connection but does not answer is given up after this.
constexpr pa_usec_t kOpenMicroseconds = 2'000'000;

struct SourceEntry {
    std::string name;
    std::string description;
    bool monitor = false;
};

// Lives on open()'s stack while onSource() fills it through a plain pointer, so the listing must
// be over or cancelled before it goes.
struct SourceList {
    pa_threaded_mainloop* loop = nullptr;
    std::vector<SourceEntry> sources;
    bool done = false;
};

// Called once for each source with `last` at 0, then once more with it non-zero, at the end or on
// an error. Both set done, so a listing that failed looks like a short or empty one.
void onSource(pa_context*, const pa_source_info* info, int last, void* user) {
    auto* list = static_cast<SourceList*>(user);
    if (last != 0 || !info) {
        list->done = true;
        pa_threaded_mainloop_signal(list->loop, 0);
        return;
    }
    // The strings are copied because `info` is only valid during this call. A source that is no
    // sink's monitor has PA_INVALID_INDEX here.
    list->sources.push_back(SourceEntry{info->name ? info->name : "", info->description ? info->description : "",
                                        info->monitor_of_sink != PA_INVALID_INDEX});
}

}  // namespace

PulseCapture::~PulseCapture() { close(); }

// The state is not looked at here: the signal wakes waitFor(), which asks for it again.
void PulseCapture::onContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseCapture*>(self)->loop_, 0);
}

void PulseCapture::onStreamState(pa_stream* stream, void* self) {
    auto* capture = static_cast<PulseCapture*>(self);
    // Once listening, a stream that ends (the server gone, the source
    // removed) is one line; the game plays on without hearing.
    if (capture->streaming_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        // Cleared first, so a further state change does not log again. While open() is still
        // connecting it is false, and the failure is told by open()'s result instead.
        capture->streaming_ = false;
        logWarn("listen", std::string("the capture device went away (") +
                              pa_strerror(pa_context_errno(capture->context_)) + "); not listening");
    }
    pa_threaded_mainloop_signal(capture->loop_, 0);
}

void PulseCapture::onTimeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto* capture = static_cast<PulseCapture*>(self);
    capture->timedOut_ = true;
    pa_threaded_mainloop_signal(capture->loop_, 0);
}

// Empties the stream's queue in one call. A hole comes as null data with a size above 0, while a
// size of 0 means nothing is left.
void PulseCapture::onRead(pa_stream* stream, std::size_t, void* self) {
    auto* capture = static_cast<PulseCapture*>(self);
    for (;;) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        // A hole (data lost on the way) has no samples to hand on.
        if (data) {
            capture->handler_(capture->user_, static_cast<const float*>(data), static_cast<int>(bytes / sizeof(float)));
        }
        // Needed for a hole too, or the next peek would return the same piece. The handler's
        // pointer is no good after this.
        pa_stream_drop(stream);
    }
}

// Call with the main loop's lock held. `done` returns 1 for success, 0 for not yet and -1 for
// failure; it is asked again after every wake, since a signal does not say what it was for. It is
// asked before timedOut_, so a result that arrives along with the timeout still counts.
template <typename Done>
bool PulseCapture::waitFor(Done done) {
    timedOut_ = false;
    pa_time_event* timer =
        pa_context_rttime_new(context_, pa_rtclock_now() + kOpenMicroseconds, &PulseCapture::onTimeout, this);
    bool ok = false;
    for (;;) {
        const int state = done();
        if (state != 0) {
            ok = state > 0;
            break;
        }
        if (timedOut_) break;
        // Gives up the lock while asleep, which is what lets the callbacks run.
        pa_threaded_mainloop_wait(loop_);
    }
    // Freed so that it cannot fire during a later wait and end that one early.
    if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    return ok;
}

PulseCapture::Opened PulseCapture::open(const std::string& device, bool includeMonitors, int rate, int fragmentFrames,
                                        Handler handler, void* user, std::string* why) {
    // close() stops the loop's thread, which needs the lock free, so each path that holds it
    // unlocks before calling this.
    auto fail = [&](Opened opened, const std::string& text) {
        if (why) *why = text;
        close();
        return opened;
    };
    close();
    handler_ = handler;
    user_ = user;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return fail(Opened::NoServer, "no PulseAudio main loop");
    pa_threaded_mainloop_set_name(loop_, "melkey-capture");
    if (pa_threaded_mainloop_start(loop_) < 0) {
        // Freed here because the thread never started; with loop_ null, the close() in fail()
        // returns at once.
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return fail(Opened::NoServer, "no PulseAudio main loop");
    }
    pa_threaded_mainloop_lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Melkey listening");
    if (!context_) {
        pa_threaded_mainloop_unlock(loop_);
        return fail(Opened::NoServer, "out of memory");
    }
    pa_context_set_state_callback(context_, &PulseCapture::onContextState, this);
    // Never start a server: where there is none, SDL's capture is next.
    const bool ready = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 && waitFor([this] {
                           const pa_context_state_t state = pa_context_get_state(context_);
                           if (state == PA_CONTEXT_READY) return 1;
                           return PA_CONTEXT_IS_GOOD(state) ? 0 : -1;
                       });
    if (!ready) {
        const std::string error = pa_strerror(pa_context_errno(context_));
        pa_threaded_mainloop_unlock(loop_);
        return fail(Opened::NoServer, "no PulseAudio server: " + error);
    }

    // The sources there are, as SDL would list them.
    SourceList list;
    list.loop = loop_;
    if (pa_operation* listing = pa_context_get_source_info_list(context_, onSource, &list)) {
        waitFor([&list] { return list.done ? 1 : 0; });
        // After a timeout the answer could still come and write into `list`, which is gone by
        // then; cancelling prevents that.
        pa_operation_cancel(listing);
        pa_operation_unref(listing);
    }
    std::vector<SourceEntry> listed;
    for (const SourceEntry& source : list.sources) {
        if (includeMonitors || !source.monitor) listed.push_back(source);
    }
    // Left null for an empty `device`, which asks for the server's default source. Otherwise it
    // points into `listed`, which must stay unchanged until the stream is connected.
    const char* sourceName = nullptr;
    if (device.empty()) {
        if (listed.empty()) {
            pa_threaded_mainloop_unlock(loop_);
            return fail(Opened::NoDevice, "no capture device");
        }
    } else {
        for (const SourceEntry& source : listed) {
            // The description or the server's own name will do; where two sources share one, the
            // first listed wins.
            if (source.description == device || source.name == device) {
                sourceName = source.name.c_str();
                break;
            }
        }
        if (!sourceName) {
            std::string known;
            for (const SourceEntry& source : listed) {
                known += (known.empty() ? "" : ", ") + ("\"" + source.description + "\"");
            }
            pa_threaded_mainloop_unlock(loop_);
            return fail(Opened::NoDevice, "no capture device \"" + device + "\" (there " +
                                              (listed.empty() ? std::string("is none") : "are " + known) + ")");
        }
    }

    // Native-endian floats on one channel, as onRead() counts on when it casts the data and
    // divides by sizeof(float).
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(rate), 1};
    stream_ = pa_stream_new(context_, "Melkey listening", &format, nullptr);
    bool streaming = false;
    if (stream_) {
        pa_stream_set_state_callback(stream_, &PulseCapture::onStreamState, this);
        pa_stream_set_read_callback(stream_, &PulseCapture::onRead, this);
        pa_buffer_attr attr{};
        // The largest 32-bit value leaves a field to the server; tlength, prebuf and minreq matter
        // to playback only.
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        // The server sends a hop at a time, as SDL's driver asks for.
        attr.fragsize = static_cast<std::uint32_t>(fragmentFrames) * static_cast<std::uint32_t>(sizeof(float));
        // With fragmentFrames at 480, fragsize is 480 * 4 = 1920 bytes. PA_STREAM_ADJUST_LATENCY
        // lets the server fit the device's own latency to that.
        streaming =
            pa_stream_connect_record(stream_, sourceName, &attr, PA_STREAM_ADJUST_LATENCY) >= 0 && waitFor([this] {
                const pa_stream_state_t state = pa_stream_get_state(stream_);
                if (state == PA_STREAM_READY) return 1;
                return PA_STREAM_IS_GOOD(state) ? 0 : -1;
            });
    }
    if (!streaming) {
        const std::string error = pa_strerror(pa_context_errno(context_));
        pa_threaded_mainloop_unlock(loop_);
        return fail(Opened::NoDevice, "the capture device " +
                                          (device.empty() ? std::string("(the default)") : "\"" + device + "\"") +
                                          " cannot be opened: " + error);
    }
    // Set before the lock is released, so a stream lost from here on is noticed and logged by
    // onStreamState().
    streaming_ = true;
    pa_threaded_mainloop_unlock(loop_);
    return Opened::Yes;
}

// Does nothing when already closed. Must not be called from the handler or another callback, as it
// waits for the thread they run on.
void PulseCapture::close() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    streaming_ = false;
    if (stream_) {
        // Callbacks go first, so that disconnecting does not call back into this object.
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    // Waits for the thread to end, so the lock must be free by now; only then can the loop be
    // freed.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

}  // namespace engine
