#include "engine/input/PlayedNotes.h"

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
    return static_cast<float>(velocity) / 127.0f;
}

}  // namespace engine
