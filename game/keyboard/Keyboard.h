// Builds the piano keyboard that the free piano and every lesson screen show:
// panel, thirteen keys, the screen's extra buttons, the key menu and the note
// names, in that order, placed from the pictures' real sizes.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "game/keyboard/PianoKey.h"

namespace game {

enum class KeyboardLayout {
    FreePiano,
    Lesson,            // a lesson with a plain backdrop
    LessonScoreStrip,  // a lesson whose score lies on a strip: all drawn lower
};

// An extra button of the key menu; x = xPerWidth * w + xPerScreen * W +
// xOffset with w its picture's width.
struct KeyboardButton {
    const char* normalPicture;
    const char* selectedPicture;
    float xPerWidth;
    float xPerScreen;
    float xOffset;
    float y;
    float scale;
    engine::MenuItem::Callback handler;
};

struct KeyboardDesc {
    KeyboardLayout layout = KeyboardLayout::FreePiano;
    engine::Size visible{960, 640};
    // Called with the key and its menu item when a key is released over.
    std::function<void(PianoKey, engine::Ref*)> onKey;
    std::vector<KeyboardButton> buttons;
    // Lessons: the key of the song's first note starts lit.
    std::optional<PianoKey> litKey;
    // Runs right after the panel is added (the score strip, a key label).
    std::function<void()> afterPanel;
};

struct Keyboard {
    std::array<engine::MenuItem*, kPianoKeyCount> keys{};  // not owned
    std::vector<engine::MenuItem*> buttons;                // not owned
    engine::Menu* menu = nullptr;                          // not owned
};

struct KeyboardZOrders {
    int panel;
    int menu;
    int noteNames;
};
KeyboardZOrders keyboardZOrders(KeyboardLayout layout);

Keyboard buildKeyboard(engine::Layer* layer, const KeyboardDesc& desc);

// Lighting a key replaces its normal picture with a new one.
void setKeyLit(engine::MenuItem* item, PianoKey key, bool lit);

// Plays a key's note as every screen does: once, no loop, pitch 1, centre,
// full gain.
void playKeySound(PianoKey key);

}  // namespace game
