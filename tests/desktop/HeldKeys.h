// Which keys of the running screen show their held picture: what a player
// sees of the keys held on the computer keyboard or a MIDI keyboard.
#pragma once

#include <set>
#include <vector>

#include "engine/scene/Menu.h"
#include "tests/game/SongBook.h"

namespace songtest {

inline std::vector<engine::MenuItem*> keysOnScreen(const game::ScreenLayer* screen) {
    std::vector<engine::MenuItem*> keys;
    if (!screen) return keys;
    for (engine::Node* child : const_cast<game::ScreenLayer*>(screen)->getChildren()) {
        auto* menu = dynamic_cast<engine::Menu*>(child);
        if (!menu) continue;
        for (engine::Node* item : menu->getChildren()) {
            if (keys.size() < game::kPianoKeyCount) keys.push_back(dynamic_cast<engine::MenuItem*>(item));
        }
    }
    return keys;
}

// The keys, in PianoKey order, are the first items of the screen's first menu.
inline std::set<PianoKey> heldKeys(const game::ScreenLayer* screen) {
    std::set<PianoKey> held;
    std::vector<engine::MenuItem*> keys = keysOnScreen(screen);
    if (keys.size() < game::kPianoKeyCount) return held;
    for (const KeyFacts& k : keyFacts()) {
        engine::MenuItem* item = keys.at(at(k.key));
        if (item && item->getSelectedImage() && item->getSelectedImage()->isVisible() &&
            !item->getNormalImage()->isVisible()) {
            held.insert(k.key);
        }
    }
    return held;
}

}  // namespace songtest
