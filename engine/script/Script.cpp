/*
 * Turns script text into a list of commands, and a command into the input events it stands for.
 * The text is cut into lines, and the words of each go to a parser made for that one line, which
 * gives either a command or one error. A bad line does not stop the parse, so a result can hold
 * commands and errors together; ask ok() before playing it. Loading from a file only puts a
 * size-limited read in front.
 */
#include "engine/script/Script.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "engine/backend/Backend.h"
#include "engine/base/FileRead.h"
#include "engine/input/KeyNames.h"

namespace engine {
namespace {

// Splits at any white space, so tabs and the carriage return of a Windows line ending vanish and
// no word is ever empty.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool toDouble(const std::string& s, double& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    // The whole word must be used up: "12px" stops at the p and is refused. from_chars also
    // accepts "inf" and "nan", which the last test keeps out.
    return ec == std::errc() && p == end && std::isfinite(out);
}

bool toInt(const std::string& s, int& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    // "3.5" stops at the point and is refused, as is a number too large for an int. The output may
    // already be written when this fails, so callers drop it.
    return ec == std::errc() && p == end;
}

// A screenshot's name becomes a file in the output folder: nothing that
// leaves the folder or hides the file, and short enough for any file system.
// Empty when the name is good, else what is wrong with it.
std::string nameProblem(const std::string& name) {
    // Checked first, so an overlong name is never repeated in the message.
    if (name.size() > kMaxScreenshotName) {
        return "screenshot name is " + std::to_string(name.size()) + " characters long, at most " +
               std::to_string(kMaxScreenshotName) + " are allowed";
    }
    bool ok = !name.empty() && name.front() != '.';
    for (char c : name) {
        // Plain ranges rather than isalnum: the locale has no say, and the bytes of a non-ASCII
        // letter are refused.
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.');
    }
    if (ok) return {};
    return "screenshot name \"" + name + "\" may only use letters, digits, _ - and . (not first)";
}

// Parses the words of one line. There must be at least one word, since parse() reads the first
// unchecked. A failing path fills in the error before it returns nothing.
class LineParser {
public:
    LineParser(int line, std::vector<std::string> w) : line_(line), w_(std::move(w)) {}

    std::optional<ScriptCommand> parse(std::string& error) {
        using Kind = ScriptCommand::Kind;
        ScriptCommand c;
        c.line = line_;
        const std::string& verb = w_[0];
        if (verb == "tap" || verb == "down" || verb == "move" || verb == "up") {
            c.kind = verb == "tap" ? Kind::Tap : verb == "down" ? Kind::Down : verb == "move" ? Kind::Move : Kind::Up;
            // The word count has to be checked before point(), which reads words 1 and 2 without
            // looking at the size.
            if (!arity(2, 3, verb + " X Y [finger]", error) || !point(c, error)) return std::nullopt;
            // Four words mean a finger was given; otherwise it stays 0, the mouse.
            if (w_.size() == 4 && !finger(w_[3], c.finger, error)) return std::nullopt;
            return c;
        }
        // "key down" and "key up" without a code are left to the branch below, so they get its
        // usage message and are not looked up as key names.
        if (verb == "key" && w_.size() == 2 && w_[1] != "down" && w_[1] != "up") {
            // A computer key by where it sits, down and up at once.
            c.kind = Kind::PressKey;
            const KeyPosition k = keyNamed(w_[1]);
            if (k.scanCode == 0) {
                error = "expected \"key down CODE|back\", \"key up CODE|back\" or \"key NAME\": no key is named \"" +
                        w_[1] + "\" (names: " + keyNames() + ")";
                return std::nullopt;
            }
            c.keyCode = k.keyCode;
            c.scanCode = k.scanCode;
            return c;
        }
        if (verb == "key") {
            // With "key" alone there is no second word to read, and arity() would subtract 2 from
            // a size of 1 and wrap around.
            if (w_.size() < 2 || (w_[1] != "down" && w_[1] != "up")) {
                error = "expected \"key down CODE|back\" or \"key up CODE|back\"";
                return std::nullopt;
            }
            c.kind = w_[1] == "down" ? Kind::KeyDown : Kind::KeyUp;
            if (!arity(1, 1, "key " + w_[1] + " CODE|back", error) || !key(w_[2], c.keyCode, error)) {
                return std::nullopt;
            }
            return c;
        }
        if (verb == "press") {
            // The same kind as "key NAME", but only the key code is filled in; the scan code stays
            // 0.
            c.kind = Kind::PressKey;
            if (!arity(1, 1, "press back|CODE", error) || !key(w_[1], c.keyCode, error)) return std::nullopt;
            return c;
        }
        if (verb == "background" || verb == "foreground") {
            c.kind = verb == "background" ? Kind::Background : Kind::Foreground;
            if (!arity(0, 0, verb, error)) return std::nullopt;
            return c;
        }
        if (verb == "wait") {
            c.kind = Kind::Wait;
            if (!arity(1, 1, "wait SECONDS", error)) return std::nullopt;
            if (!toDouble(w_[1], c.seconds) || c.seconds < 0 || c.seconds > kMaxScriptWait) {
                error = "wait needs seconds from 0 to " + std::to_string(static_cast<int>(kMaxScriptWait)) +
                        ", got \"" + w_[1] + "\"";
                return std::nullopt;
            }
            return c;
        }
        if (verb == "screenshot") {
            c.kind = Kind::Screenshot;
            if (!arity(1, 1, "screenshot NAME", error)) return std::nullopt;
            error = nameProblem(w_[1]);
            if (!error.empty()) return std::nullopt;
            c.name = w_[1];
            return c;
        }
        error = "unknown command \"" + verb + "\"";
        return std::nullopt;
    }

private:
    // Between `least` and `most` words after the verb ("key down" counts
    // as the verb).
    bool arity(std::size_t least, std::size_t most, const std::string& usage, std::string& error) const {
        // "key down 29" is three words less two, one argument; "tap 10 20" is three less one, two
        // arguments.
        std::size_t skip = w_[0] == "key" ? 2 : 1;
        std::size_t args = w_.size() - skip;
        if (args >= least && args <= most) return true;
        error = "expected \"" + usage + "\"";
        return false;
    }

    bool point(ScriptCommand& c, std::string& error) const {
        double x = 0, y = 0;
        if (!toDouble(w_[1], x) || !toDouble(w_[2], y)) {
            error = "\"" + w_[1] + " " + w_[2] + "\" is not a point (two numbers X Y)";
            return false;
        }
        // Far beyond the screen, a point has no float (1e300) or no window
        // pixel (1e20) to go to.
        if (std::fabs(x) > kMaxScriptCoordinate || std::fabs(y) > kMaxScriptCoordinate) {
            error = "\"" + w_[1] + " " + w_[2] + "\" is too far off the screen (at most " +
                    std::to_string(static_cast<int>(kMaxScriptCoordinate)) + " either way)";
            return false;
        }
        // Narrowed to float only after the limit check, which was made on the full doubles.
        c.position = {static_cast<float>(x), static_cast<float>(y)};
        return true;
    }

    static bool finger(const std::string& s, int& out, std::string& error) {
        if (!toInt(s, out) || out < 0 || out > kMaxScriptFinger) {
            error = "finger must be 0 (the mouse) to " + std::to_string(kMaxScriptFinger) + ", got \"" + s + "\"";
            return false;
        }
        return true;
    }

    static bool key(const std::string& s, int& out, std::string& error) {
        if (s == "back") {
            out = kBackKey;
            return true;
        }
        // Any whole number from 0 up passes; it is not checked against the known keys.
        if (!toInt(s, out) || out < 0) {
            error = "key must be \"back\" or a key code (a whole number), got \"" + s + "\"";
            return false;
        }
        return true;
    }

    int line_;
    std::vector<std::string> w_;
};

}  // namespace

std::string ScriptParse::errorText() const {
    std::string out;
    for (const ScriptError& e : errors) out += e.text() + "\n";
    return out;
}

// Each line stands alone: the error text and the parser are new for every one, and the commands
// keep the order of the text.
ScriptParse parseScript(const std::string& text) {
    ScriptParse result;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank lines are skipped, so the numbers match what an editor shows.
        ++number;
        // A # cuts the line even inside a word: "tap 10 20#left" parses as "tap 10 20".
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        std::string error;
        if (auto command = LineParser(number, std::move(w)).parse(error)) {
            result.script.commands.push_back(std::move(*command));
        } else {
            result.errors.push_back({number, error});
        }
    }
    return result;
}

ScriptParse loadScriptFile(const std::string& path) {
    ScriptParse result;
    auto refuse = [&](const std::string& why) {
        result.errors.push_back({0, "cannot read script \"" + path + "\": " + why});
        return result;
    };
    std::string text;
    std::string problem;
    // The size in words is passed beside the number, so it must be changed together with
    // kMaxScriptBytes.
    if (!readSmallFile(path, kMaxScriptBytes, "1 MiB", text, problem)) return refuse(problem);
    return parseScript(text);
}

std::vector<InputEvent> inputEventsOf(const ScriptCommand& c) {
    using Kind = ScriptCommand::Kind;
    using Event = InputEvent::Kind;
    // Copies the fields whatever the kind; those the command did not set carry their defaults.
    auto event = [&](Event kind) {
        InputEvent e;
        e.kind = kind;
        e.position = c.position;
        e.touchId = c.finger;
        e.keyCode = c.keyCode;
        e.scanCode = c.scanCode;
        return e;
    };
    switch (c.kind) {
        // Both events share position and finger, so the touch that comes up is the one that went
        // down.
        case Kind::Tap: return {event(Event::TouchDown), event(Event::TouchUp)};
        case Kind::Down: return {event(Event::TouchDown)};
        case Kind::Move: return {event(Event::TouchMove)};
        case Kind::Up: return {event(Event::TouchUp)};
        case Kind::KeyDown: return {event(Event::KeyDown)};
        case Kind::KeyUp: return {event(Event::KeyUp)};
        case Kind::PressKey: return {event(Event::KeyDown), event(Event::KeyUp)};
        case Kind::Background: return {event(Event::EnterBackground)};
        case Kind::Foreground: return {event(Event::EnterForeground)};
        // These give no events; the runners act on the command's kind themselves. A new kind
        // without a case would also end up here, as an empty list.
        case Kind::Wait:
        case Kind::Screenshot: break;
    }
    return {};
}

}  // namespace engine
