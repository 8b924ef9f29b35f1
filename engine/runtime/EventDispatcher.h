// Delivers touches to the running scene's menus, keys to keyboard listeners
// and played notes to note listeners, in scene-graph order (what is drawn on top hears first).
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/base/Ref.h"
#include "engine/scene/Menu.h"

namespace engine {

class EventDispatcher {
public:
    using KeyHandler = std::function<void(int keyCode)>;
    // A played note (engine/input/PlayedNotes.h) and how hard it was struck.
    using NoteHandler = std::function<void(int note, float velocity)>;

    void addKeyboardListener(Node* node, KeyHandler onPressed, KeyHandler onReleased);
    void addNoteListener(Node* node, NoteHandler onDown, NoteHandler onUp);
    void removeListenersFor(const Node* node);
    std::size_t keyboardListenerCount() const { return keyListeners_.size(); }

    // Delivers one touch or key event within the given scene.
    void dispatch(const InputEvent& event, Node* scene);
    // Forgets touches in progress (the scene they began in is gone).
    void cancelTouches();

private:
    struct KeyListener {
        Node* node;
        KeyHandler onPressed;
        KeyHandler onReleased;
        std::uint64_t id;
    };
    void dispatchTouch(const InputEvent& event, Node* scene);
    void dispatchKey(const InputEvent& event, Node* scene);
    void dispatchNote(const InputEvent& event, Node* scene);
    struct NoteListener {
        Node* node;
        NoteHandler onDown;
        NoteHandler onUp;
    };
    std::vector<NoteListener> noteListeners_;

    std::vector<KeyListener> keyListeners_;
    std::uint64_t nextId_ = 1;
    // Which menu owns each finger that is down.
    std::map<int, RefPtr<Menu>> touchOwners_;
};

}  // namespace engine
