// One entry of a backend's sound log: what was started or paused, and when.
// The headless backend records it for tests; the window keeps one too, so a
// live run can be mixed down afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "engine/backend/SoundStart.h"

namespace engine {

struct SoundRecord {
    enum class Kind { Play, PauseAll };
    Kind kind = Kind::Play;
    std::string file;     // empty for PauseAll
    double time = 0;      // backend time the sound was due
    double callTime = 0;  // backend time the engine asked for it
    bool loop = false;
    float pitch = 1, pan = 0, gain = 1;
    bool timed = false;       // a timer made it due (SoundStart::timed)
    std::uint32_t voice = 0;  // the window mixer's tag for it (0: none)
};

// The log's entry for a sound started as `start` describes, from file `file`,
// asked for at backend time `callTime`.
inline SoundRecord recordOf(const SoundStart& start, const std::string& file, double callTime) {
    SoundRecord record;
    record.file = file;
    record.time = start.when;
    record.callTime = callTime;
    record.loop = start.loop;
    record.pitch = start.pitch;
    record.pan = start.pan;
    record.gain = start.gain;
    record.timed = start.timed;
    return record;
}

}  // namespace engine
