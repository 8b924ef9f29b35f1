#include "engine/audio/MasterVolume.h"

#include <algorithm>
#include <string>

#include "engine/base/Log.h"
#include "engine/input/PlayedNotes.h"

namespace engine {
namespace {

enum class VolumeKey { None, Up, Down, Mute };

// Key codes are SDL's: a printable key's is its character; the keypad's
// keys are told by where they sit (USB HID usages).
constexpr int kKeypadMinus = 86;
constexpr int kKeypadPlus = 87;

VolumeKey volumeKeyOf(const InputEvent& event) {
    if (noteOfScanCode(event.scanCode) >= 0) return VolumeKey::None;
    if (event.scanCode == kKeypadPlus) return VolumeKey::Up;
    if (event.scanCode == kKeypadMinus) return VolumeKey::Down;
    switch (event.keyCode) {
        // "+" is Shift and "=" on many keyboards, a key of its own on others.
        case '+':
        case '=': return VolumeKey::Up;
        case '-': return VolumeKey::Down;
        case 'm':
        case 'M': return VolumeKey::Mute;
        default: return VolumeKey::None;
    }
}

}  // namespace

void MasterVolume::set(int level, bool muted) {
    level_ = std::clamp(level, 0, kLevels);
    muted_ = muted;
}

bool MasterVolume::takeKey(const InputEvent& event) {
    if (event.kind != InputEvent::Kind::KeyDown && event.kind != InputEvent::Kind::KeyUp) return false;
    const VolumeKey key = volumeKeyOf(event);
    if (key == VolumeKey::None) return false;
    if (event.kind == InputEvent::Kind::KeyUp) return true;
    if (key == VolumeKey::Mute) {
        muted_ = !muted_;
    } else {
        level_ = std::clamp(level_ + (key == VolumeKey::Up ? kStep : -kStep), 0, kLevels);
        muted_ = false;
    }
    logInfo("audio", "volume " + std::to_string(level_) + (muted_ ? ", muted" : ""));
    if (onChange_) onChange_();
    return true;
}

}  // namespace engine
