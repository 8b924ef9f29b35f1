/*
 * Sends each input event to its takers in the subtree of the given scene, chosen by the event's
 * kind. A new touch is offered to the running menus until one accepts it; that menu is then
 * remembered by touch id, so moves and the release go straight to it without another search. Keys
 * and notes instead reach every running node's handler of the matching kind, and no handler can
 * stop the rest.
 */
#include "engine/runtime/EventDispatcher.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "engine/scene/Menu.h"

namespace engine {
namespace {

// Nodes of the subtree in drawing order; callers walk it backwards so that
// what is drawn on top is asked first.
void collect(Node* node, std::vector<Node*>& out) {
    // A parent goes in before its children: a root with children A and B gives root, A, B, so the
    // backward walk asks B, then A, then the root.
    out.push_back(node);
    for (Node* child : node->getChildren()) collect(child, out);
}

// The handlers that listeners of the scene's running nodes hold for an event,
// topmost node first, gathered before any runs: a handler may replace the
// scene or add and remove listeners.
template <class Listener, class Pick>
auto handlersOf(Node* scene, const std::vector<Listener>& listeners, Pick pick) {
    // The decayed type makes this a vector of copies, not references, so a handler stays callable
    // even if its listener is erased while it runs.
    std::vector<std::decay_t<decltype(pick(listeners.front()))>> handlers;
    if (!scene) return handlers;
    std::vector<Node*> nodes;
    collect(scene, nodes);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        for (const Listener& l : listeners) {
            if (l.node != *it || !l.node->isRunning()) continue;
            // An empty std::function tests false, so a listener given only one of its two handlers
            // is passed over for the other event.
            if (const auto& h = pick(l)) handlers.push_back(h);
        }
    }
    return handlers;
}

}  // namespace

void EventDispatcher::addKeyboardListener(Node* node, KeyHandler onPressed, KeyHandler onReleased) {
    keyListeners_.push_back(KeyListener{node, std::move(onPressed), std::move(onReleased), nextId_++});
}

void EventDispatcher::addNoteListener(Node* node, NoteHandler onDown, NoteHandler onUp) {
    noteListeners_.push_back(NoteListener{node, std::move(onDown), std::move(onUp)});
}

// Listeners hold a bare pointer that does not keep the node alive, so they must go before the node
// does; a new node at the same address would otherwise match them. Touches owned by the node are
// dropped too, without a cancel call.
void EventDispatcher::removeListenersFor(const Node* node) {
    noteListeners_.erase(std::remove_if(noteListeners_.begin(), noteListeners_.end(),
                                        [node](const NoteListener& l) { return l.node == node; }),
                         noteListeners_.end());
    keyListeners_.erase(std::remove_if(keyListeners_.begin(), keyListeners_.end(),
                                       [node](const KeyListener& l) { return l.node == node; }),
                        keyListeners_.end());
    for (auto it = touchOwners_.begin(); it != touchOwners_.end();) {
        if (it->second.get() == node) {
            it = touchOwners_.erase(it);
        } else {
            ++it;
        }
    }
}

void EventDispatcher::cancelTouches() {
    // The map is emptied before any menu is told, so a menu that calls back into the dispatcher
    // does not disturb this loop; the local references keep the menus alive until it ends.
    auto owners = std::move(touchOwners_);
    touchOwners_.clear();
    for (auto& [id, menu] : owners) menu->onTouchCancelled(id);
}

void EventDispatcher::dispatch(const InputEvent& event, Node* scene) {
    switch (event.kind) {
        case InputEvent::Kind::TouchDown:
        case InputEvent::Kind::TouchMove:
        case InputEvent::Kind::TouchUp:
        case InputEvent::Kind::TouchCancel: dispatchTouch(event, scene); break;
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp: dispatchKey(event, scene); break;
        case InputEvent::Kind::NoteDown:
        case InputEvent::Kind::NoteUp: dispatchNote(event, scene); break;
        default: break;
    }
}

void EventDispatcher::dispatchTouch(const InputEvent& event, Node* scene) {
    if (event.kind == InputEvent::Kind::TouchDown) {
        // A second down for an id that already has an owner is ignored, so a touch never changes
        // menus midway.
        if (!scene || touchOwners_.count(event.touchId)) return;
        std::vector<Node*> nodes;
        collect(scene, nodes);
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            auto* menu = dynamic_cast<Menu*>(*it);
            if (menu && menu->isRunning() && menu->onTouchBegan(event.touchId, event.position)) {
                touchOwners_[event.touchId] = RefPtr<Menu>(menu);
                return;
            }
        }
        return;
    }
    auto it = touchOwners_.find(event.touchId);
    if (it == touchOwners_.end()) return;
    // This copy holds its own reference, so the menu outlives the erase below and whatever its
    // callback does to the map.
    RefPtr<Menu> menu = it->second;
    if (event.kind == InputEvent::Kind::TouchMove) {
        menu->onTouchMoved(event.touchId, event.position);
        return;
    }
    // Ownership ends before the menu hears of it, so the id is free again inside the callback. A
    // menu that has stopped running loses the touch without a call.
    touchOwners_.erase(it);
    if (!menu->isRunning()) return;
    if (event.kind == InputEvent::Kind::TouchUp) {
        menu->onTouchEnded(event.touchId, event.position);
    } else {
        menu->onTouchCancelled(event.touchId);
    }
}

void EventDispatcher::dispatchKey(const InputEvent& event, Node* scene) {
    const bool pressed = event.kind == InputEvent::Kind::KeyDown;
    // The gathered vector lives until the loop ends, so a handler removed by an earlier one still
    // gets this event.
    for (const KeyHandler& h : handlersOf(scene, keyListeners_, [&](const KeyListener& l) -> const KeyHandler& {
             return pressed ? l.onPressed : l.onReleased;
         })) {
        h(event.keyCode);
    }
}

void EventDispatcher::dispatchNote(const InputEvent& event, Node* scene) {
    const bool down = event.kind == InputEvent::Kind::NoteDown;
    for (const NoteHandler& h : handlersOf(scene, noteListeners_, [&](const NoteListener& l) -> const NoteHandler& {
             return down ? l.onDown : l.onUp;
         })) {
        h(event.note, event.velocity);
    }
}

}  // namespace engine
