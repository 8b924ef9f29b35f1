// What the machine tells the game: touches, keys and the app's lifecycle,
// already in design coordinates. Backends produce these; screens read key
// codes from them, so the game needs no backend header.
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
        EnterBackground,
        EnterForeground,
        Quit,
    };
    Kind kind = Kind::Quit;
    int touchId = 0;
    Vec2 position;    // design coordinates, for touches
    int keyCode = 0;  // for keys; the back key is kBackKey
};

// Escape and the dedicated Back key (Android's, a keyboard's) arrive as this code;
// not Backspace, which a small child hits easily.
constexpr int kBackKey = 6;

}  // namespace engine
