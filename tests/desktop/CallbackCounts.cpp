/*
 * Counts heap allocations and mutex locks made inside MIDI device callbacks, by replacing operator
 * new and standing in front of the pthread lock functions. Calls made elsewhere pass through
 * uncounted. The totals are never reset, so a test compares readings from before and after.
 */
#include "tests/desktop/CallbackCounts.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/backend/midi/MidiInput.h"

namespace {
// Atomic, since callbacks may count on several threads, and a mutex here would itself go through
// the counting lock.
std::atomic<long> gAllocations{0};
std::atomic<long> gLocks{0};
}  // namespace

namespace desktoptest {
long callbackAllocations() { return gAllocations.load(); }
long callbackLocks() { return gLocks.load(); }
}  // namespace desktoptest

namespace {
void* counted(std::size_t size) noexcept {
    if (engine::MidiInput::inDeviceCallback()) gAllocations.fetch_add(1);
    // malloc(0) may return null, which the throwing forms would take for a failure.
    return std::malloc(size ? size : 1);
}
}  // namespace

// Every plain form, so what one allocates another frees (the sanitizers
// check that they match).
void* operator new(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {
// glibc's own functions, which the counting ones pass on to.
using MutexCall = int (*)(pthread_mutex_t*);
// RTLD_NEXT finds the next definition after this program's own; calling the function by name would
// recurse without end.
MutexCall glibc(const char* name) { return reinterpret_cast<MutexCall>(dlsym(RTLD_NEXT, name)); }
}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    static const MutexCall real = glibc("pthread_mutex_lock");
    if (engine::MidiInput::inDeviceCallback()) gLocks.fetch_add(1);
    return real(mutex);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    static const MutexCall real = glibc("pthread_mutex_trylock");
    // Counted before the attempt, so a try on a busy mutex counts too.
    if (engine::MidiInput::inDeviceCallback()) gLocks.fetch_add(1);
    return real(mutex);
}
