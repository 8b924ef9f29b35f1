/*
 * Saves the present stop signal handlers in gChained and puts wakeAfterStopSignal in front; on a
 * signal it runs the saved handler, reinstalls itself and writes to gWakeFd. The descriptor is
 * atomic because the handler may run on any thread, but gInstalled is plain, so installing and
 * removing must not overlap. Outside desktop Linux both functions do nothing.
 */
#include "engine/backend/sdl/StopSignalWake.h"

#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace engine {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

std::atomic<int> gWakeFd{-1};
// SDL's handler for each of kSignals, or SIG_DFL where it is not ours to chain.
struct sigaction gChained[2];
bool gInstalled = false;

int slotOf(int signal) { return signal == SIGINT ? 0 : 1; }

extern "C" void wakeAfterStopSignal(int signal);

void installFront(int signal) {
    struct sigaction front {};
    front.sa_handler = wakeAfterStopSignal;
    sigemptyset(&front.sa_mask);
    front.sa_flags = SA_RESTART;
    sigaction(signal, &front, nullptr);
}

extern "C" void wakeAfterStopSignal(int signal) {
    // The interrupted code may be about to read errno, which the calls below can change.
    const int saved = errno;
    gChained[slotOf(signal)].sa_handler(signal);
    // SDL's handler puts itself back with signal(); this one goes in front again.
    installFront(signal);
    const int fd = gWakeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        // An eventfd takes a whole 8-byte integer and adds it to its counter.
        const std::uint64_t one = 1;
        (void)!write(fd, &one, sizeof one);
    }
    errno = saved;
}

// An SA_SIGINFO handler takes three arguments and cannot be called through sa_handler; chaining
// wakeAfterStopSignal to itself would recurse without end.
bool chainable(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN &&
           action.sa_handler != wakeAfterStopSignal;
}

}  // namespace

void wakeOnStopSignals(int eventFd) {
    gWakeFd.store(eventFd, std::memory_order_relaxed);
    if (gInstalled) return;
    for (int signal : kSignals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        if (!chainable(current)) continue;
        // Saved before the front handler goes in, since a signal may arrive at once and call
        // through this slot.
        gChained[slotOf(signal)] = current;
        installFront(signal);
    }
    gInstalled = true;
}

void stopWakingOnSignals(int eventFd) {
    if (!gInstalled || gWakeFd.load(std::memory_order_relaxed) != eventFd) return;
    gWakeFd.store(-1, std::memory_order_relaxed);
    for (int signal : kSignals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        // A handler someone installed later is left in place.
        if (current.sa_handler == wakeAfterStopSignal) sigaction(signal, &gChained[slotOf(signal)], nullptr);
    }
    gInstalled = false;
}

}  // namespace engine

#else

namespace engine {
void wakeOnStopSignals(int) {}
void stopWakingOnSignals(int) {}
}  // namespace engine

#endif
