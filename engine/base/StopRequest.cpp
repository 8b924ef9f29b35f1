#include "engine/base/StopRequest.h"

#include <csignal>

namespace engine {
namespace {

volatile std::sig_atomic_t gStopSignal = 0;

struct Saved {
    bool installed = false;
    struct sigaction interrupt {
    }, terminate{}, hangUp{}, fileSize{};
};

Saved& saved() {
    static Saved s;
    return s;
}

extern "C" void noteStop(int signal) { gStopSignal = signal; }

// raise() is safe in a handler; SDL's own handler takes it from there.
extern "C" void terminateOnHangUp(int) { std::raise(SIGTERM); }

}  // namespace

void installStopSignals() {
    Saved& s = saved();
    if (s.installed) return;
    // A request left from an earlier run in the same process is not this one's.
    gStopSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    // A slow system call is restarted; the run notices at its next frame.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &s.interrupt);
    sigaction(SIGTERM, &action, &s.terminate);
    // A closed terminal ends the run the same way, its files complete.
    sigaction(SIGHUP, &action, &s.hangUp);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &s.fileSize);
    s.installed = true;
}

void removeStopSignals() {
    Saved& s = saved();
    if (!s.installed) return;
    sigaction(SIGINT, &s.interrupt, nullptr);
    sigaction(SIGTERM, &s.terminate, nullptr);
    sigaction(SIGHUP, &s.hangUp, nullptr);
    sigaction(SIGXFSZ, &s.fileSize, nullptr);
    s.installed = false;
}

void hangUpEndsAsTerminate() {
    struct sigaction action {};
    action.sa_handler = terminateOnHangUp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
}

void ignoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

int stopSignal() { return gStopSignal; }

void requestStop(int signal) { gStopSignal = signal; }

const char* stopSignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace engine
