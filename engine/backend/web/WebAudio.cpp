#include "engine/backend/web/WebAudio.h"

#include <emscripten.h>

// EM_ASM names its arguments $0, $1...
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"

namespace engine::web {

bool audioAvailable() {
    return EM_ASM_INT({ return (window.melkeyAudio && window.melkeyAudio.available()) ? 1 : 0; }) != 0;
}

int audioRate() {
    return EM_ASM_INT({ return window.melkeyAudio.rate(); });
}

void audioLoad(std::uint32_t id, const std::vector<std::int16_t>& samples) {
    EM_ASM({ window.melkeyAudio.load($0, $1, $2); }, id, samples.data(), static_cast<int>(samples.size() / 2));
}

void audioPlay(std::uint32_t id, float left, float right, bool loop, bool timed, double fromNow, std::uint32_t tag) {
    EM_ASM({ window.melkeyAudio.play($0, $1, $2, $3, $4, $5, $6); }, id, left, right, loop ? 1 : 0, timed ? 1 : 0,
           fromNow, tag);
}

void audioHaltAll() {
    EM_ASM({ window.melkeyAudio.halt(); });
}

}  // namespace engine::web
