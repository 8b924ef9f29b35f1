// The thirteen keys of the one-octave piano, their sounds and pictures.
#pragma once

#include <array>
#include <cstddef>

namespace game {

// The fixed order of the keys: the order of the key fields of a lesson
// screen and of the items of the key menu.
enum class PianoKey {
    Do,
    Re,
    Mi,
    Fa,
    Sol,
    La,
    Si,
    Do2,
    BlackFirst,
    BlackSecond,
    BlackThird,
    BlackFouth,
    BlackFifth,
};

constexpr std::size_t kPianoKeyCount = 13;

struct PianoKeyInfo {
    PianoKey key;
    const char* sound;
    const char* normalPicture;
    const char* selectedPicture;
    bool black;
    // x = xPerWidth * w + xOffset, w = the key picture's own width.
    float xPerWidth;
    float xOffset;
};

inline constexpr std::array<PianoKeyInfo, kPianoKeyCount> kPianoKeys = {{
    {PianoKey::Do, "sounds/do.mp3", "note/key_white.png", "note/key_yellow.png", false, 1, -23},
    {PianoKey::Re, "sounds/re.mp3", "note/key_white.png", "note/key_yellow.png", false, 2, -23},
    {PianoKey::Mi, "sounds/mi.mp3", "note/key_white.png", "note/key_yellow.png", false, 3, -23},
    {PianoKey::Fa, "sounds/fa.mp3", "note/key_white.png", "note/key_yellow.png", false, 4, -23},
    {PianoKey::Sol, "sounds/sol.mp3", "note/key_white.png", "note/key_yellow.png", false, 5, -23},
    {PianoKey::La, "sounds/la.mp3", "note/key_white.png", "note/key_yellow.png", false, 6, -23},
    {PianoKey::Si, "sounds/si.mp3", "note/key_white.png", "note/key_yellow.png", false, 7, -23},
    {PianoKey::Do2, "sounds/do2.mp3", "note/key_white.png", "note/key_yellow.png", false, 8, -23},
    {PianoKey::BlackFirst, "sounds/43_WAV_C_Sharp.mp3", "note/key_black.png", "note/key_blackS.png", true, 2, -15},
    {PianoKey::BlackSecond, "sounds/41_WAV_D_Sharp.mp3", "note/key_black.png", "note/key_blackS.png", true, 3, 15},
    {PianoKey::BlackThird, "sounds/38_WAV_F_Sharp.mp3", "note/key_black.png", "note/key_blackS.png", true, 6, -10},
    {PianoKey::BlackFouth, "sounds/36_WAV_G_Sharp.mp3", "note/key_black.png", "note/key_blackS.png", true, 7, 19},
    {PianoKey::BlackFifth, "sounds/47_WAV_A_Sharp.mp3", "note/key_black.png", "note/key_blackS.png", true, 9, -24},
}};

constexpr bool keysInOrder() {
    for (std::size_t i = 0; i < kPianoKeys.size(); ++i) {
        if (static_cast<std::size_t>(kPianoKeys[i].key) != i) return false;
    }
    return true;
}
static_assert(keysInOrder(), "the key table follows PianoKey");

constexpr const PianoKeyInfo& keyInfo(PianoKey key) { return kPianoKeys[static_cast<std::size_t>(key)]; }
constexpr std::size_t keyIndex(PianoKey key) { return static_cast<std::size_t>(key); }

// Pictures that carry a key's state in lessons.
constexpr const char* kWhiteKeyLit = "note/key_yellow.png";
constexpr const char* kWhiteKeyUnlit = "note/key_white.png";
constexpr const char* kBlackKeyLit = "note/key_yellowS.png";
constexpr const char* kBlackKeyUnlit = "note/key_black.png";

constexpr const char* litPicture(PianoKey key) { return keyInfo(key).black ? kBlackKeyLit : kWhiteKeyLit; }
constexpr const char* unlitPicture(PianoKey key) { return keyInfo(key).black ? kBlackKeyUnlit : kWhiteKeyUnlit; }

// The click of navigation buttons.
constexpr const char* kClickSound = "sounds/btnReady.mp3";

}  // namespace game
