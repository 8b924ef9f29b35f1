// A scene is the root of what the director shows; a layer is a full-screen
// node that screens derive from.
#pragma once

#include <functional>

#include "engine/scene/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
    // A transition stands in for a scene while two scenes blend.
    virtual bool isTransition() const { return false; }
};

class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

    // A keyboard listener at scene-graph priority, removed with the layer.
    // Either callback may be empty.
    void addKeyboardListener(std::function<void(int keyCode)> onPressed, std::function<void(int keyCode)> onReleased);
    // A listener of played notes (engine/input/PlayedNotes.h), removed with
    // the layer.
    void addNoteListener(std::function<void(int note, float velocity)> onDown,
                         std::function<void(int note, float velocity)> onUp);
};

}  // namespace engine
