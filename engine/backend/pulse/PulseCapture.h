// A record stream of our own on a PulseAudio server, through libpulse's
// threaded main loop: the listening's samples, 48 kHz mono float.
//
// Why not SDL's PulseAudio driver: with SDL's audio up, its PulseAudio
// driver keeps a thread that follows the server's sinks and sources, and
// for every change of a sink (a stream starting or stopping on it, the sink
// waking or going idle) it asks the server about that sink and never lets
// the request go: about 100 bytes kept for good each time, 3.7 kB a minute
// while notes play into the room (SDL 2.26). This connection asks the
// server only for the list of sources, once, and the stream.
//
// Devices are named as SDL names them (a source's description), and
// monitors of sinks are among them only when asked for, as SDL lists them
// with SDL_AUDIO_INCLUDE_MONITORS.
//
// Threads: the handler runs on libpulse's main-loop thread, inside the
// stream's read callback, once for each stretch the server sends; nothing
// here locks, allocates or logs around it.
#pragma once

#include <cstddef>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;

namespace engine {

class PulseCapture {
public:
    // Called with each stretch of samples as they come.
    using Handler = void (*)(void* user, const float* samples, int count);

    enum class Opened {
        Yes,
        // No server answered: another way of capturing may be tried.
        NoServer,
        // A server answered but the device is not there or cannot be opened.
        NoDevice,
    };

    PulseCapture() = default;
    ~PulseCapture();
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // `device` as SDL names it (empty: the server's default source);
    // `fragmentFrames` how many samples the server is asked to send at a
    // time. `why` says what went wrong unless Yes.
    Opened open(const std::string& device, bool includeMonitors, int rate, int fragmentFrames, Handler handler,
                void* user, std::string* why);
    void close();

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);
    static void onTimeout(pa_mainloop_api* api, pa_time_event* event, const timeval* when, void* self);
    // Waits (the loop locked) until `done` says so or kOpenSeconds pass.
    template <typename Done>
    bool waitFor(Done done);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Handler handler_ = nullptr;
    void* user_ = nullptr;
    bool timedOut_ = false;
    // The stream has been ready since open.
    bool streaming_ = false;
};

}  // namespace engine
