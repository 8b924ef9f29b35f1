// What the engine asks of a backend when it starts a sound: one description,
// so the seam and every backend take the same fields in the same way.
#pragma once

namespace engine {

using SoundId = int;  // 0 means "no sound"

struct SoundStart {
    // As loadSound returned it; the backend knows its file's name by it.
    SoundId id = 0;
    bool loop = false;
    // 1: as recorded.
    float pitch = 1;
    // -1 left, 0 centre, 1 right.
    float pan = 0;
    // 0..1, the effects' volume already applied.
    float gain = 1;
    // Backend time (now() scale) at which the sound is due.
    double when = 0;
    // A timer made it due at `when` (a note of a tune), which is then already
    // past: a backend with an audio clock starts it on the sample of that
    // time, a fixed lead after it, so the notes keep their spacing exactly.
    // Otherwise (a sound started by input) it starts as soon as it can.
    bool timed = false;
};

}  // namespace engine
