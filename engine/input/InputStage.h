// Every source of input becomes the engine's in one place, before any scene
// hears it: a computer key that plays a note becomes the key and then its
// note; a MIDI keyboard's note (a NoteDown or NoteUp from the NoteQueue), a
// touch, and a script's command pass as they are. Every loop (the window's,
// the headless runner's, a host's) delivers through the director, which runs
// this stage first, so the computer keyboard plays the same notes whoever
// pressed it.
#pragma once

#include <array>
#include <cstddef>

#include "engine/input/InputEvent.h"
#include "engine/input/PlayedNotes.h"

namespace engine {

class InputStage {
public:
    // What `in` becomes, in the order the scene hears it; returns how many of
    // `out` are filled (1 or 2). Which keys are held is followed even when
    // nothing will hear them, so a key let go later comes up once.
    std::size_t take(const InputEvent& in, std::array<InputEvent, 2>& out);

private:
    // The computer keys that play notes, held now.
    ComputerKeyNotes keyNotes_;
};

}  // namespace engine
