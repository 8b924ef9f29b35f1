// Scripted runs: a small text format of input, waits and screenshots (see
// docs/script-format.md), and its parser.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/input/InputEvent.h"

namespace engine {

struct ScriptCommand {
    enum class Kind { Tap, Down, Move, Up, KeyDown, KeyUp, PressKey, Background, Foreground, Wait, Screenshot };
    Kind kind = Kind::Wait;
    Vec2 position;       // design coordinates
    int finger = 0;      // 0 is the mouse
    int keyCode = 0;     // kBackKey for "back"
    int scanCode = 0;    // where the key sits, for a key given by name
    double seconds = 0;  // for wait
    std::string name;    // for screenshot: the file's name without ".png"
    int line = 0;        // where it was written
};

struct ScriptError {
    int line = 0;  // 0: the file as a whole (it could not be read)
    std::string message;
    // "line 3: ..." as a person reads it; a file's own error names no line.
    std::string text() const { return line > 0 ? "line " + std::to_string(line) + ": " + message : message; }
};

struct Script {
    std::vector<ScriptCommand> commands;
};

struct ScriptParse {
    Script script;
    std::vector<ScriptError> errors;  // every bad line, in order
    bool ok() const { return errors.empty(); }
    // All errors, one a line.
    std::string errorText() const;
};

// Limits that keep a typo from running for a day or writing anywhere.
constexpr double kMaxScriptWait = 3600;
constexpr int kMaxScriptFinger = 9;
// Design coordinates of a point, either way (the screen is 960 x 640).
constexpr double kMaxScriptCoordinate = 100000;
constexpr std::size_t kMaxScreenshotName = 100;
// A script is a few hundred lines; the tour is 2 KB.
constexpr std::size_t kMaxScriptBytes = 1024 * 1024;

ScriptParse parseScript(const std::string& text);

// The input a command stands for, in order: a tap is a touch going down and
// coming up, a key press a key going down and coming up; nothing for a wait
// or a screenshot. Every kind of run delivers these same events.
std::vector<InputEvent> inputEventsOf(const ScriptCommand& c);
// Reads and parses a file; a file that cannot be read, is not a regular file
// (a folder, FIFO, device) or is larger than kMaxScriptBytes is an error on
// line 0, and is not read.
ScriptParse loadScriptFile(const std::string& path);

}  // namespace engine
