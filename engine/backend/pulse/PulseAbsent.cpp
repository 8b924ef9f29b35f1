// Builds without libpulse (the browser, a device's library): SdlAudio never
// makes a PulseOutput there, but its members name one.
#include "engine/backend/pulse/PulseOutput.h"

namespace engine {

PulseOutput::~PulseOutput() = default;

bool PulseOutput::open(int, const Source&, std::string* why) {
    if (why) *why = "this build has no PulseAudio";
    return false;
}

void PulseOutput::close() {}

bool PulseOutput::wake() { return false; }

}  // namespace engine
