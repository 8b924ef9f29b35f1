// A stop signal (SIGINT, SIGTERM) that wakes the window loop's own wait.
// SDL's handler only notes the signal for its next event pump, so a signal
// taken by another thread, or just before the loop sleeps, would wait for
// the next event. The handler put in front calls the one that was there,
// then writes to an eventfd the loop waits on.
#pragma once

namespace engine {

// Puts the waking handler in front of the one SIGINT and SIGTERM each have
// (SDL's in the window game), writing to `eventFd`. A signal left at its
// default or ignored is left so, so what a signal does is unchanged. The
// last call's descriptor is the one written.
void wakeOnStopSignals(int eventFd);

// Puts the handlers back, if `eventFd` is the one written: before SDL is
// shut down (it removes its handlers only when they are its own) and before
// the descriptor is closed.
void stopWakingOnSignals(int eventFd);

}  // namespace engine
