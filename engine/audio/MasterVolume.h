// The volume a parent sets for everything the game plays: a level of 0 to
// 100 and a mute, changed from the computer keyboard (+ and - step the
// level by 10 and end the mute, M mutes and unmutes). It is a factor on
// each sound's own gain when the sound starts; a sound already playing
// keeps the gain it started with.
#pragma once

#include <functional>

#include "engine/input/InputEvent.h"

namespace engine {

class MasterVolume {
public:
    static constexpr int kLevels = 100;
    static constexpr int kStep = 10;

    int level() const { return level_; }
    bool muted() const { return muted_; }
    // The factor each sound's gain is played with: 0 when muted.
    float factor() const { return muted_ ? 0.0f : static_cast<float>(level_) / kLevels; }

    // Held to 0..100. Says nothing and calls no one (the start's choice).
    void set(int level, bool muted);

    // A key of the volume's own (+, =, keypad +, -, keypad -, M) is taken
    // here, going down and coming up, and changes the volume as it goes
    // down: true then, and the key is no one else's. A key that plays a
    // note is never one of these, on any keyboard layout.
    bool takeKey(const InputEvent& event);

    // Called after every change a key made (to remember it).
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    int level_ = kLevels;
    bool muted_ = false;
    std::function<void()> onChange_;
};

}  // namespace engine
