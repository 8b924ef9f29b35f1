// Computer keys by where they sit: a name (the key's cap on a US keyboard)
// for each position (its USB HID usage, which SDL's scancodes are), and the
// key code that position gives on a US layout. Scripts press keys by these
// names, so a script plays the same keys as a person at any layout.
#pragma once

#include <string_view>

namespace engine {

struct KeyPosition {
    int scanCode = 0;  // USB HID usage; 0: no such key
    int keyCode = 0;   // on a US layout; Escape gives kBackKey
};

// The key named `name` ("a".."z", "0".."9", "space", "escape", "semicolon",
// "left", ...); scanCode 0 when no key has that name.
KeyPosition keyNamed(std::string_view name);

// Every name keyNamed knows, separated by spaces (for error messages).
const char* keyNames();

}  // namespace engine
