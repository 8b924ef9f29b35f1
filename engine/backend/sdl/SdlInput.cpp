/*
 * Translates input in both directions: translate switches on the SDL event type and fills one
 * InputEvent, and sdlEventOf builds an SDL event back from one. translate is stateful: the object
 * remembers the held mouse button, the fingers that are down, and whether background or quit was
 * already reported, so one SdlInput must see the events in the order they happened. sdlEventOf
 * keeps no state and picks event forms that translate accepts, so its output can be fed back
 * through the same path.
 */
#include "engine/backend/sdl/SdlInput.h"

#include <SDL.h>

#include <algorithm>

#include "engine/input/PlayedNotes.h"

namespace engine {

// The scancode decides, so the Escape position gives kBackKey even where the keyboard layout
// assigns it another keycode.
int engineKeyCode(int scancode, int keycode) {
    switch (scancode) {
        // Not Backspace: a small child hits it easily, and on the menu the
        // back key ends the game.
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_AC_BACK: return kBackKey;
        default: return keycode;
    }
}

// The flag is set before the event is made, so a minimise followed by SDL_APP_WILLENTERBACKGROUND
// gives one EnterBackground: the second finds background_ true and returns false. Nothing clears
// quitSent_, so one object reports Quit once.
bool SdlInput::lifecycle(InputEvent::Kind kind, InputEvent& out) {
    // Minimising and the app events both report a change: send each once.
    if (kind == InputEvent::Kind::EnterBackground) {
        if (background_) return false;
        background_ = true;
    } else if (kind == InputEvent::Kind::EnterForeground) {
        if (!background_) return false;
        background_ = false;
    } else if (kind == InputEvent::Kind::Quit) {
        if (quitSent_) return false;
        quitSent_ = true;
    }
    out = InputEvent{};
    out.kind = kind;
    return true;
}

// A finger is known by device and finger id together, since two devices may use the same finger
// id. A repeated down for a held finger returns its existing id and adds no entry.
int SdlInput::fingerDown(std::int64_t device, std::int64_t finger) {
    auto key = std::make_pair(device, finger);
    auto it = fingers_.find(key);
    if (it != fingers_.end()) return it->second;
    // Counts up until no held finger has the id: with 1 and 3 held, 1 is taken and 2 is returned.
    int id = kFirstFingerTouch;
    while (std::any_of(fingers_.begin(), fingers_.end(), [id](const auto& f) { return f.second == id; })) ++id;
    fingers_.emplace(key, id);
    return id;
}

// Forgetting the finger frees its id for the next one to go down. A finger that was never recorded
// gives -1, which translate drops.
int SdlInput::fingerUp(std::int64_t device, std::int64_t finger) {
    auto it = fingers_.find({device, finger});
    if (it == fingers_.end()) return -1;
    // Copied out first, because erase invalidates the iterator.
    int id = it->second;
    fingers_.erase(it);
    return id;
}

bool SdlInput::translate(const SDL_Event& e, const ExactFit& fit, InputEvent& out) {
    using Kind = InputEvent::Kind;
    // Each case sets only the fields it uses, so the rest must start at their defaults.
    out = InputEvent{};
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Mouse events SDL makes up from fingers would count twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // A release whose press was not seen is dropped, so it cannot end a touch that never
            // began.
            if (!down && !mouseDown_) return false;
            mouseDown_ = down;
            out.kind = down ? Kind::TouchDown : Kind::TouchUp;
            out.touchId = 0;
            // Mouse positions arrive in window coordinates, while finger positions below are
            // fractions of the window; hence the two different conversions.
            out.position = fit.pixelToDesign(e.button.x, e.button.y);
            return true;
        }
        case SDL_MOUSEMOTION:
            // A touch screen has no hover: only a held button moves a touch.
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return false;
            out.kind = Kind::TouchMove;
            out.touchId = 0;
            out.position = fit.pixelToDesign(e.motion.x, e.motion.y);
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int id = 0;
            if (e.type == SDL_FINGERDOWN) {
                id = fingerDown(e.tfinger.touchId, e.tfinger.fingerId);
                out.kind = Kind::TouchDown;
            } else if (e.type == SDL_FINGERUP) {
                // The entry is gone after this call, but the returned id still goes out with the
                // TouchUp.
                id = fingerUp(e.tfinger.touchId, e.tfinger.fingerId);
                out.kind = Kind::TouchUp;
            } else {
                // A motion only looks the finger up. Adding it here would start a touch with a
                // move and no TouchDown.
                auto it = fingers_.find({e.tfinger.touchId, e.tfinger.fingerId});
                id = it == fingers_.end() ? -1 : it->second;
                out.kind = Kind::TouchMove;
            }
            if (id < 0) return false;  // a finger that went down before we looked
            out.touchId = id;
            out.position = fit.normalisedToDesign(e.tfinger.x, e.tfinger.y);
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Holding a key must not repeat it (a piano key sounds once).
            if (e.key.repeat) return false;
            out.kind = e.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp;
            out.keyCode = engineKeyCode(e.key.keysym.scancode, e.key.keysym.sym);
            // Kept as SDL gave it, so the physical key can still be told when keyCode has become
            // kBackKey.
            out.scanCode = e.key.keysym.scancode;
            return true;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED: return lifecycle(Kind::EnterBackground, out);
                // These also arrive when the window was not in the background, for example when a
                // visible window is maximised; lifecycle then finds background_ false and sends
                // nothing.
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN: return lifecycle(Kind::EnterForeground, out);
                case SDL_WINDOWEVENT_CLOSE: return lifecycle(Kind::Quit, out);
                default: return false;
            }
        case SDL_APP_WILLENTERBACKGROUND: return lifecycle(Kind::EnterBackground, out);
        case SDL_APP_DIDENTERFOREGROUND: return lifecycle(Kind::EnterForeground, out);
        case SDL_QUIT:
        case SDL_APP_TERMINATING: return lifecycle(Kind::Quit, out);
        default: return false;
    }
}

bool sdlEventOf(const InputEvent& in, const ExactFit& fit, std::uint32_t windowId, SDL_Event& e) {
    using Kind = InputEvent::Kind;
    // Zeroing matters beyond tidiness: key.repeat stays 0 and the mouse's which differs from
    // SDL_TOUCH_MOUSEID, and translate would reject the event otherwise.
    SDL_zero(e);
    switch (in.kind) {
        case Kind::TouchDown:
        case Kind::TouchMove:
        case Kind::TouchUp:
            if (in.touchId == 0) {
                int px = 0, py = 0;
                fit.toPixel(in.position, px, py);
                if (in.kind == Kind::TouchMove) {
                    e.type = SDL_MOUSEMOTION;
                    e.motion.windowID = windowId;
                    // translate goes by its own mouseDown_ and not by this field, so a TouchDown
                    // has to be sent before the move counts.
                    e.motion.state = SDL_BUTTON_LMASK;
                    e.motion.x = px;
                    e.motion.y = py;
                } else {
                    e.type = in.kind == Kind::TouchDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                    e.button.windowID = windowId;
                    e.button.button = SDL_BUTTON_LEFT;
                    e.button.state = in.kind == Kind::TouchDown ? SDL_PRESSED : SDL_RELEASED;
                    e.button.clicks = 1;
                    e.button.x = px;
                    e.button.y = py;
                }
            } else {
                Vec2 w = fit.toWindow(in.position);
                e.type = in.kind == Kind::TouchDown ? SDL_FINGERDOWN
                         : in.kind == Kind::TouchUp ? SDL_FINGERUP
                                                    : SDL_FINGERMOTION;
                // The device is fixed, so fingerId alone tells the fingers apart. translate
                // numbers them afresh by lowest free id: touch 2 sent down with no other finger
                // held comes back as touch 1.
                e.tfinger.touchId = 1;
                e.tfinger.fingerId = in.touchId;
                // SDL gives finger positions as fractions of the window: 200 across a window 800
                // wide becomes 0.25.
                e.tfinger.x = w.x / fit.windowWidth;
                e.tfinger.y = w.y / fit.windowHeight;
                e.tfinger.pressure = 1;
                e.tfinger.windowID = windowId;
            }
            break;
        case Kind::KeyDown:
        case Kind::KeyUp: {
            e.type = in.kind == Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = windowId;
            e.key.state = in.kind == Kind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
            // Both codes are set because engineKeyCode recognises the back key by scancode. A back
            // press that came from SDL_SCANCODE_AC_BACK also goes out as Escape.
            if (in.keyCode == kBackKey) {
                e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
                e.key.keysym.sym = SDLK_ESCAPE;
            } else {
                e.key.keysym.sym = in.keyCode;
                // Looked up from the keycode in the current layout; the scanCode of the incoming
                // event is not read.
                e.key.keysym.scancode = SDL_GetScancodeFromKey(in.keyCode);
            }
            break;
        }
        case Kind::NoteDown:
        case Kind::NoteUp:
            // A note goes in as the computer key that plays it.
            if (in.note < 0 || in.note >= kPlayedNoteCount) return false;
            e.type = in.kind == Kind::NoteDown ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = windowId;
            e.key.state = in.kind == Kind::NoteDown ? SDL_PRESSED : SDL_RELEASED;
            // The note table holds physical keys, so the scancode comes first and the keycode
            // follows from the layout, the reverse of the ordinary keys above.
            e.key.keysym.scancode =
                static_cast<SDL_Scancode>(kComputerKeys[static_cast<std::size_t>(in.note)].scanCode);
            e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
            break;
        // Sent as app events, which need no window id; translate passes them to the same lifecycle
        // check as the window events.
        case Kind::EnterBackground: e.type = SDL_APP_WILLENTERBACKGROUND; break;
        case Kind::EnterForeground: e.type = SDL_APP_DIDENTERFOREGROUND; break;
        case Kind::Quit: e.type = SDL_QUIT; break;
        case Kind::TouchCancel: return false;
    }
    return true;
}

}  // namespace engine
