// Turns SDL events into the engine's input events: mouse and fingers become
// touches at design coordinates, the back keys become kBackKey, and window
// and app state changes become the lifecycle events. Needs no window, so the
// mapping is tested with hand-made SDL events.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "engine/backend/Backend.h"
#include "engine/backend/common/ExactFit.h"

union SDL_Event;

namespace engine {

class SdlInput {
public:
    // The mouse is touch 0; fingers take the lowest free id from here on.
    static constexpr int kFirstFingerTouch = 1;

    // At most one engine event per SDL event; false when the event means
    // nothing to the engine. `fit` maps the window's points to the design.
    bool translate(const SDL_Event& event, const ExactFit& fit, InputEvent& out);

    bool inBackground() const { return background_; }
    std::size_t fingersDown() const { return fingers_.size(); }

private:
    bool lifecycle(InputEvent::Kind kind, InputEvent& out);
    int fingerDown(std::int64_t device, std::int64_t finger);
    int fingerUp(std::int64_t device, std::int64_t finger);

    std::map<std::pair<std::int64_t, std::int64_t>, int> fingers_;
    bool mouseDown_ = false;
    bool background_ = false;
    bool quitSent_ = false;
};

// The engine's key code for an SDL key (scancode and keycode).
int engineKeyCode(int scancode, int keycode);

// The inverse of SdlInput::translate: the SDL event a person's input would
// make for `event` on the window `windowId` that `fit` maps (the mouse for
// touch 0, fingers for the others, a note as the computer key that plays
// it). False when nothing in SDL means it (a cancelled touch, a note no key
// plays). The timestamp is left to the caller.
bool sdlEventOf(const InputEvent& event, const ExactFit& fit, std::uint32_t windowId, SDL_Event& out);

}  // namespace engine
