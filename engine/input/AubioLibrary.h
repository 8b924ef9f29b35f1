// aubio, opened when the first detector is made. Linked in, it and the
// libraries it needs (FFmpeg's, among some 140) were loaded at every start,
// about a third of the time to the first frame, for a microphone that is off
// unless asked for.
#pragma once

#include <aubio/aubio.h>

namespace engine {

struct AubioLibrary {
    decltype(&new_aubio_pitch) newPitch = nullptr;
    decltype(&del_aubio_pitch) delPitch = nullptr;
    decltype(&aubio_pitch_set_unit) pitchSetUnit = nullptr;
    decltype(&aubio_pitch_set_silence) pitchSetSilence = nullptr;
    decltype(&aubio_pitch_do) pitchDo = nullptr;
    decltype(&new_aubio_onset) newOnset = nullptr;
    decltype(&del_aubio_onset) delOnset = nullptr;
    decltype(&aubio_onset_set_silence) onsetSetSilence = nullptr;
    decltype(&aubio_onset_do) onsetDo = nullptr;
    decltype(&new_fvec) newVec = nullptr;
    decltype(&del_fvec) delVec = nullptr;
};

// The library with every function found, opened on the first call (safe from
// any thread; it stays open); null, logged once, when it cannot be.
const AubioLibrary* aubioLibrary();

}  // namespace engine
