// Sound logs written by hand, for the mixdown's and the mixer's tests.
#pragma once

#include <string>

#include "engine/backend/common/SoundRecord.h"

namespace testsupport {

// A sound started at `time` (asked for and due then).
inline engine::SoundRecord playRecord(double time, const std::string& file, float gain = 1, float pan = 0,
                                      bool loop = false) {
    engine::SoundStart start;
    start.when = time;
    start.gain = gain;
    start.pan = pan;
    start.loop = loop;
    return engine::recordOf(start, file, time);
}

// Every sound paused at `time`.
inline engine::SoundRecord pauseRecord(double time) {
    engine::SoundRecord r;
    r.kind = engine::SoundRecord::Kind::PauseAll;
    r.time = r.callTime = time;
    return r;
}

}  // namespace testsupport
