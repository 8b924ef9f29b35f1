#include "engine/input/PlayedNotes.h"

#include <cmath>

namespace engine {

int noteOfScanCode(int scanCode) {
    for (const ComputerKey& key : kComputerKeys) {
        if (key.scanCode == scanCode) return key.note;
    }
    return -1;
}

bool ComputerKeyNotes::translate(const InputEvent& key, InputEvent& note) {
    const bool down = key.kind == InputEvent::Kind::KeyDown;
    if (!down && key.kind != InputEvent::Kind::KeyUp) return false;
    const int n = noteOfScanCode(key.scanCode);
    if (n < 0) return false;
    if (down ? !down_.insert(key.scanCode).second : down_.erase(key.scanCode) == 0) return false;
    note = InputEvent{};
    note.kind = down ? InputEvent::Kind::NoteDown : InputEvent::Kind::NoteUp;
    note.scanCode = key.scanCode;
    note.note = n;
    note.velocity = down ? 1.0f : 0.0f;
    return true;
}

int noteOfMidi(int midiNote) {
    int n = midiNote - kMiddleC;
    if (n < 0) return (n % 12 + 12) % 12;
    if (n > 12) return (n - 1) % 12 + 1;
    return n;
}

float gainOfVelocity(int velocity) {
    if (velocity <= 0) return 0;
    if (velocity >= 127) return 1;
    // A power of velocity / 127 whose softest touch (1) is 30 dB below the
    // hardest (127): a child's soft touch still sounds, where a straight line
    // (42 dB down) all but vanishes.
    const double power = 30.0 / 20.0 / std::log10(127.0);
    return static_cast<float>(std::pow(static_cast<double>(velocity) / 127.0, power));
}

}  // namespace engine
