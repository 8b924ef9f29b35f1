// What the machine tells the game: touches (already in design coordinates),
// keys, played notes and the app's lifecycle. Backends produce these;
// screens read key codes from them, so the game needs no backend header.
#pragma once

#include "engine/base/Types.h"

namespace engine {

struct InputEvent {
    enum class Kind {
        TouchDown,
        TouchMove,
        TouchUp,
        TouchCancel,
        KeyDown,
        KeyUp,
        // A key of the played octave goes down or comes up: from the
        // computer keyboard, a MIDI keyboard (engine/input/PlayedNotes.h) or
        // an instrument heard (engine/input/HeardNotes.h).
        NoteDown,
        NoteUp,
        EnterBackground,
        EnterForeground,
        Quit,
    };
    Kind kind = Kind::Quit;
    int touchId = 0;
    Vec2 position;     // design coordinates, for touches
    int keyCode = 0;   // for keys; the back key is kBackKey
    int scanCode = 0;  // for keys: where the key sits (a USB HID usage)
    int note = 0;      // for notes: 0 (do) to kPlayedNoteCount - 1 (upper do)
    // For notes: 0..1, how hard the key was struck; 0 for a note heard
    // through the microphone, which the child's instrument sounded already.
    float velocity = 1;
    // For notes from a device: when it reached the machine, in seconds on
    // the note queue's clock (the backend's, NoteQueue::setClock), so a
    // sound can start a fixed time after its arrival however late the frame
    // takes it. From JACK it is the event's frame time (its cycle's start
    // plus its offset), so it can precede the moment the cycle really ran;
    // from RtMidi, when its callback got it. 0 when not known (a computer
    // key, no clock).
    double arrival = 0;
};

// Escape and the dedicated Back key (Android's, a keyboard's) arrive as this code;
// not Backspace, which a small child hits easily.
constexpr int kBackKey = 6;

}  // namespace engine
