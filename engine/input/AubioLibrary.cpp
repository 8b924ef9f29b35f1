/*
 * Loads aubio with dlopen the first time it is asked for and fills one static table of function
 * pointers, which callers get whole or not at all. The outcome is kept for the life of the
 * process, so a failed load is not tried again.
 */
#include "engine/input/AubioLibrary.h"

#include <dlfcn.h>

#include <string>

#include "engine/base/Log.h"

namespace engine {

namespace {

// The run-time name Debian's package installs, then the development link.
constexpr const char* kNames[] = {"libaubio.so.5", "libaubio.so"};

// F comes from the field passed in, so the cast takes its type from aubio's header; the compiler
// cannot check that the name matches that field.
template <typename F>
bool find(void* handle, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

const AubioLibrary* open() {
    void* handle = nullptr;
    std::string why;
    for (const char* name : kNames) {
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
        // Read before the next dlopen, which would replace the message.
        const char* error = dlerror();
        why += (why.empty() ? "" : "; ") + std::string(error ? error : name);
    }
    if (!handle) {
        logWarn("listen", "aubio cannot be loaded, so nothing can be heard: " + why);
        return nullptr;
    }
    static AubioLibrary library;
    AubioLibrary& a = library;
    // Stops at the first missing name, leaving later fields null; the table is then not handed
    // out.
    const bool all =
        find(handle, "new_aubio_pitch", a.newPitch) && find(handle, "del_aubio_pitch", a.delPitch) &&
        find(handle, "aubio_pitch_set_unit", a.pitchSetUnit) &&
        find(handle, "aubio_pitch_set_silence", a.pitchSetSilence) && find(handle, "aubio_pitch_do", a.pitchDo) &&
        find(handle, "new_aubio_onset", a.newOnset) && find(handle, "del_aubio_onset", a.delOnset) &&
        find(handle, "aubio_onset_set_silence", a.onsetSetSilence) && find(handle, "aubio_onset_do", a.onsetDo) &&
        find(handle, "new_fvec", a.newVec) && find(handle, "del_fvec", a.delVec);
    if (!all) {
        logWarn("listen", "the aubio found lacks a function this game needs, so nothing can be heard");
        dlclose(handle);
        return nullptr;
    }
    return &library;
}

}  // namespace

const AubioLibrary* aubioLibrary() {
    static const AubioLibrary* const library = open();
    return library;
}

}  // namespace engine
