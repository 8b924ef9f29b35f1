/*
 * Turns a key's name into its scan code and key code: letters and digits by arithmetic, other keys
 * by a search of a small table.
 */
#include "engine/input/KeyNames.h"

#include <array>

#include "engine/input/InputEvent.h"

namespace engine {
namespace {

struct NamedKey {
    std::string_view name;
    int scanCode;
    int keyCode;
};

// Arrow keys' codes carry this bit, as SDL's do for keys without a
// character.
constexpr int kNoCharacter = 1 << 30;

// The count must match the rows: a spare entry would have an empty name and match an empty
// request.
constexpr std::array<NamedKey, 21> kOtherKeys = {{
    {"return", 40, '\r'},
    {"escape", 41, kBackKey},
    {"backspace", 42, '\b'},
    {"tab", 43, '\t'},
    {"space", 44, ' '},
    {"minus", 45, '-'},
    {"equals", 46, '='},
    {"leftbracket", 47, '['},
    {"rightbracket", 48, ']'},
    {"backslash", 49, '\\'},
    {"semicolon", 51, ';'},
    {"apostrophe", 52, '\''},
    {"grave", 53, '`'},
    {"comma", 54, ','},
    {"period", 55, '.'},
    {"slash", 56, '/'},
    {"right", 79, kNoCharacter | 79},
    {"left", 80, kNoCharacter | 80},
    {"down", 81, kNoCharacter | 81},
    {"up", 82, kNoCharacter | 82},
    {"back", 41, kBackKey},
}};

}  // namespace

KeyPosition keyNamed(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        // Letters sit at 4 (A) to 29 (Z); digits at 30 (1) to 38 (9), then
        // 39 (0).
        if (c >= 'a' && c <= 'z') return {4 + (c - 'a'), c};
        // '3' gives 30 + 2 = 32; '0' sits after '9', so it needs its own case.
        if (c >= '1' && c <= '9') return {30 + (c - '1'), c};
        if (c == '0') return {39, '0'};
    }
    // A single character not handled above, such as 'A' or '-', also ends up here and matches no
    // row.
    for (const NamedKey& k : kOtherKeys) {
        if (k.name == name) return {k.scanCode, k.keyCode};
    }
    return {};
}

// Written by hand, so a key added to kOtherKeys must be added here too.
const char* keyNames() {
    return "a-z 0-9 return escape back backspace tab space minus equals leftbracket rightbracket backslash "
           "semicolon apostrophe grave comma period slash right left down up";
}

}  // namespace engine
