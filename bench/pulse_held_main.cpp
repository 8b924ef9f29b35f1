// How long a new stream on a freshly started PulseAudio server waits before
// the server asks for its sound at the pace it plays (ten requests in a row
// each within 15 ms of the last), and whether restarting the sink's clock
// (engine/backend/pulse/ServerCheck.h) ends the wait:
//   melkey_bench_pulse_held ATTRS MODE
// ATTRS: "ours" (128 frames asked, requests of half: our own stream's
// start) or "sdl" (a 1024-byte buffer, requests left to the server: SDL
// 2.26's PulseAudio driver at 256 frames). MODE: "wait" or "restart" (the
// sink's clock restarted as soon as the stream is ready). Prints one RESULT
// line: the ms from the program's start to the stream ready and to the
// steady requests. Run it right after a server starts (bench/pulse_held.sh).
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/backend/pulse/ServerCheck.h"

namespace {

double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Probe {
    pa_threaded_mainloop* loop = nullptr;
    pa_stream* stream = nullptr;
    std::uint32_t tlength = 0, minreq = 0;
    double start = 0, ready = 0, steady = 0;
    std::vector<double> requests;
};

void onWrite(pa_stream* stream, std::size_t bytes, void* self) {
    auto* probe = static_cast<Probe*>(self);
    void* data = nullptr;
    std::size_t size = bytes;
    if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) return;
    std::memset(data, 0, size);
    pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE);
    const double now = seconds();
    probe->requests.push_back(now);
    const std::size_t n = probe->requests.size();
    if (probe->steady > 0 || n < 11) return;
    for (std::size_t i = n - 10; i < n; ++i) {
        if (probe->requests[i] - probe->requests[i - 1] >= 0.015) return;
    }
    probe->steady = probe->requests[n - 11];
    pa_threaded_mainloop_signal(probe->loop, 0);
}

void onStream(pa_stream* stream, void* self) {
    auto* probe = static_cast<Probe*>(self);
    if (pa_stream_get_state(stream) == PA_STREAM_READY) {
        probe->ready = seconds();
        pa_threaded_mainloop_signal(probe->loop, 0);
    }
}

void onContext(pa_context* context, void* self) {
    auto* probe = static_cast<Probe*>(self);
    if (pa_context_get_state(context) != PA_CONTEXT_READY) return;
    const pa_sample_spec format{PA_SAMPLE_S16LE, 48000, 2};
    probe->stream = pa_stream_new(context, "held", &format, nullptr);
    pa_stream_set_write_callback(probe->stream, &onWrite, probe);
    pa_stream_set_state_callback(probe->stream, &onStream, probe);
    const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), probe->tlength, static_cast<std::uint32_t>(-1),
                              probe->minreq, static_cast<std::uint32_t>(-1)};
    pa_stream_connect_playback(probe->stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string attrs = argc > 1 ? argv[1] : "ours";
    const std::string mode = argc > 2 ? argv[2] : "wait";
    Probe probe;
    probe.start = seconds();
    probe.tlength = attrs == "sdl" ? 1024 : 128 * 4;
    probe.minreq = attrs == "sdl" ? static_cast<std::uint32_t>(-1) : 64 * 4;
    probe.loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(probe.loop);
    pa_threaded_mainloop_lock(probe.loop);
    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(probe.loop), "held");
    pa_context_set_state_callback(context, &onContext, &probe);
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (probe.ready == 0 && seconds() - probe.start < 5) pa_threaded_mainloop_wait(probe.loop);
    pa_threaded_mainloop_unlock(probe.loop);
    std::string what = "-";
    if (mode == "restart") engine::restartHeldSink(0.5, &what);
    while (seconds() - probe.start < 5) {
        pa_threaded_mainloop_lock(probe.loop);
        const bool done = probe.steady > 0;
        pa_threaded_mainloop_unlock(probe.loop);
        if (done) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pa_threaded_mainloop_lock(probe.loop);
    const double ready = probe.ready, steady = probe.steady;
    pa_threaded_mainloop_unlock(probe.loop);
    char steadyText[32] = "never";
    if (steady > 0) std::snprintf(steadyText, sizeof steadyText, "%.1f", 1000 * (steady - probe.start));
    std::printf("RESULT attrs=%s mode=%s ready_ms=%.1f steady_ms=%s (%s)\n", attrs.c_str(), mode.c_str(),
                1000 * (ready - probe.start), steadyText, what.c_str());
    pa_threaded_mainloop_stop(probe.loop);
    return 0;
}
