#include "engine/input/InputStage.h"

namespace engine {

std::size_t InputStage::take(const InputEvent& in, std::array<InputEvent, 2>& out) {
    out[0] = in;
    // A key that plays a note is a key to the keyboard listeners and a note
    // to the note listeners.
    return keyNotes_.translate(in, out[1]) ? 2 : 1;
}

}  // namespace engine
