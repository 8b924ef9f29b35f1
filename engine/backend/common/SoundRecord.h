// One entry of a backend's sound log: what was started or paused, and when.
// The headless backend records it for tests; the window keeps one too, so a
// live run can be mixed down afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct SoundRecord {
    enum class Kind { Play, PauseAll };
    Kind kind = Kind::Play;
    std::string file;     // empty for PauseAll
    double time = 0;      // backend time the sound was due
    double callTime = 0;  // backend time the engine asked for it
    bool loop = false;
    float pitch = 1, pan = 0, gain = 1;
    bool timed = false;       // a timer made it due (playTimedSound)
    std::uint32_t voice = 0;  // the window mixer's tag for it (0: none)
};

}  // namespace engine
