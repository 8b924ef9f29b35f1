// The script format: every command, comments, and clear errors for bad
// lines (with their line numbers).
#include <gtest/gtest.h>

#include <vector>

#include "engine/backend/Backend.h"
#include "engine/input/PlayedNotes.h"
#include "engine/script/Script.h"

namespace {

using engine::ScriptCommand;
using Kind = ScriptCommand::Kind;

// Feeds script text to parseScript and checks the commands, the errors and the input events that
// inputEventsOf makes from a command. Three tables drive parameterised tests, one test for each
// row: lines that parse, lines that are refused, and commands with the events they deliver. The
// plain tests cover several errors in one script, scripts without commands, a file that can't be
// read, and keys given by name, whose events also go through ComputerKeyNotes. Members left out of
// a row in the first table are expected to be zero or empty.
struct GoodLine {
    const char* text;
    Kind kind;
    float x = 0, y = 0;
    int finger = 0;
    int keyCode = 0;
    double seconds = 0;
    const char* name = "";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// type. Without it a failing row would be printed as raw bytes instead of its script line.
void PrintTo(const GoodLine& g, std::ostream* os) { *os << '"' << g.text << '"'; }

// Values fill the members in order, so a row must spell out the zeros before the one it needs:
// "press 32" passes x, y and finger as 0 to reach keyCode. The last two rows hold spacing, a
// trailing comment, a tab and a carriage return, none of which may change the result.
const GoodLine kGoodLines[] = {
    {"tap 100 200", Kind::Tap, 100, 200},
    {"tap 1.5 -2.25 3", Kind::Tap, 1.5f, -2.25f, 3},
    {"down 10 20", Kind::Down, 10, 20},
    {"down 10 20 2", Kind::Down, 10, 20, 2},
    {"move 30 40 2", Kind::Move, 30, 40, 2},
    {"up 50 60", Kind::Up, 50, 60},
    {"up 50 60 9", Kind::Up, 50, 60, 9},
    {"key down 97", Kind::KeyDown, 0, 0, 0, 97},
    {"key up 97", Kind::KeyUp, 0, 0, 0, 97},
    {"key down back", Kind::KeyDown, 0, 0, 0, engine::kBackKey},
    {"key up back", Kind::KeyUp, 0, 0, 0, engine::kBackKey},
    {"press back", Kind::PressKey, 0, 0, 0, engine::kBackKey},
    {"press 32", Kind::PressKey, 0, 0, 0, 32},
    {"background", Kind::Background},
    {"foreground", Kind::Foreground},
    {"wait 0.5", Kind::Wait, 0, 0, 0, 0, 0.5},
    {"wait 0", Kind::Wait, 0, 0, 0, 0, 0},
    {"wait 2", Kind::Wait, 0, 0, 0, 0, 2},
    {"screenshot main_menu", Kind::Screenshot, 0, 0, 0, 0, 0, "main_menu"},
    {"screenshot 01-start.v2", Kind::Screenshot, 0, 0, 0, 0, 0, "01-start.v2"},
    {"   tap   1   2   # the play button", Kind::Tap, 1, 2},
    {"\ttap 3 4\r", Kind::Tap, 3, 4},
};

class GoodLineTest : public ::testing::TestWithParam<GoodLine> {};

TEST_P(GoodLineTest, Parses) {
    const GoodLine& g = GetParam();
    engine::ScriptParse parse = engine::parseScript(std::string("# header\n\n") + g.text + "\n");
    ASSERT_TRUE(parse.ok()) << parse.errorText();
    // Must be an ASSERT: it ends the test before commands[0] is read from an empty list.
    ASSERT_EQ(parse.script.commands.size(), 1u);
    const ScriptCommand& c = parse.script.commands[0];
    EXPECT_EQ(c.kind, g.kind);
    EXPECT_EQ(c.line, 3);
    EXPECT_FLOAT_EQ(c.position.x, g.x);
    EXPECT_FLOAT_EQ(c.position.y, g.y);
    EXPECT_EQ(c.finger, g.finger);
    EXPECT_EQ(c.keyCode, g.keyCode);
    EXPECT_DOUBLE_EQ(c.seconds, g.seconds);
    EXPECT_EQ(c.name, g.name);
}

INSTANTIATE_TEST_SUITE_P(Lines, GoodLineTest, ::testing::ValuesIn(kGoodLines));

struct BadLine {
    const char* text;
    const char* message;  // a part of the error
};

void PrintTo(const BadLine& b, std::ostream* os) { *os << '"' << b.text << '"'; }

// Some rows mark the edge of a range: finger 10 is refused here while 9 parses in the table above.
// "nan" and "inf" are there because the usual number parsers accept them, so a point needs a check
// for finite values too. The messages are fragments, so the full wording can grow without breaking
// a row.
const BadLine kBadLines[] = {
    {"jump 1 2", "unknown command \"jump\""},
    {"Tap 1 2", "unknown command \"Tap\""},
    {"tap", "expected \"tap X Y [finger]\""},
    {"tap 1", "expected \"tap X Y [finger]\""},
    {"tap 1 2 3 4", "expected \"tap X Y [finger]\""},
    {"tap one 2", "is not a point"},
    {"tap 1 2x", "is not a point"},
    {"tap nan 2", "is not a point"},
    {"tap inf 2", "is not a point"},
    {"down 1 2 -1", "finger must be 0"},
    {"move 1 2 10", "finger must be 0"},
    {"up 1 2 one", "finger must be 0"},
    {"key 97", "expected \"key down CODE|back\""},
    {"key press 97", "expected \"key down CODE|back\""},
    {"key tilde", "no key is named \"tilde\""},
    {"key A", "no key is named \"A\""},
    {"key down", "expected \"key down CODE|back\""},
    {"key up 1 2", "expected \"key up CODE|back\""},
    {"key down forward", "key must be \"back\" or a key code"},
    {"key down -3", "key must be \"back\" or a key code"},
    {"press", "expected \"press back|CODE\""},
    {"press home", "key must be \"back\""},
    {"background now", "expected \"background\""},
    {"foreground 1", "expected \"foreground\""},
    {"wait", "expected \"wait SECONDS\""},
    {"wait soon", "wait needs seconds"},
    {"wait -1", "wait needs seconds"},
    {"wait 99999", "wait needs seconds"},
    {"wait 1 2", "expected \"wait SECONDS\""},
    {"screenshot", "expected \"screenshot NAME\""},
    {"screenshot a b", "expected \"screenshot NAME\""},
    {"screenshot ../escape", "screenshot name"},
    {"screenshot /etc/passwd", "screenshot name"},
    {"screenshot .hidden", "screenshot name"},
    {"screenshot a/b", "screenshot name"},
};

class BadLineTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadLineTest, IsReportedWithItsLineNumber) {
    const BadLine& b = GetParam();
    engine::ScriptParse parse = engine::parseScript(std::string("tap 1 1\n# fine so far\n") + b.text + "\nwait 1\n");
    ASSERT_EQ(parse.errors.size(), 1u) << parse.errorText();
    EXPECT_EQ(parse.errors[0].line, 3);
    EXPECT_NE(parse.errors[0].message.find(b.message), std::string::npos) << parse.errors[0].message;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(parse.errors[0].text().rfind("line 3: ", 0), 0u);
    // The good lines around it still parse.
    EXPECT_EQ(parse.script.commands.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Lines, BadLineTest, ::testing::ValuesIn(kBadLines));

// What each command delivers, the same on every kind of run.
struct CommandInput {
    const char* text;
    // Expected kinds in order of delivery; the other event fields are compared with the parsed
    // command instead.
    std::vector<engine::InputEvent::Kind> events;
};

void PrintTo(const CommandInput& c, std::ostream* os) { *os << '"' << c.text << '"'; }

using Event = engine::InputEvent::Kind;
// A tap or a press is one command but two events, down then up. The last two rows expect no
// events, so for them the size check is the whole test.
const CommandInput kCommandInputs[] = {
    {"tap 100 200 3", {Event::TouchDown, Event::TouchUp}},
    {"down 10 20 2", {Event::TouchDown}},
    {"move 30 40 2", {Event::TouchMove}},
    {"up 30 40 2", {Event::TouchUp}},
    {"key down back", {Event::KeyDown}},
    {"key up 97", {Event::KeyUp}},
    {"press back", {Event::KeyDown, Event::KeyUp}},
    {"background", {Event::EnterBackground}},
    {"foreground", {Event::EnterForeground}},
    {"wait 1", {}},
    {"screenshot menu", {}},
};

class CommandInputTest : public ::testing::TestWithParam<CommandInput> {};

TEST_P(CommandInputTest, DeliversItsEventsInOrderWithItsPointFingerAndKey) {
    const CommandInput& c = GetParam();
    engine::ScriptParse parse = engine::parseScript(c.text);
    ASSERT_TRUE(parse.ok()) << parse.errorText();
    ASSERT_EQ(parse.script.commands.size(), 1u);
    const ScriptCommand& command = parse.script.commands[0];
    const std::vector<engine::InputEvent> events = engine::inputEventsOf(command);
    // Stops here on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(events.size(), c.events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, c.events[i]) << i;
        // Position, finger and key code are compared for each event whatever its kind, so a key
        // event must carry the command's position too, and a touch event its key code.
        EXPECT_EQ(events[i].position.x, command.position.x);
        EXPECT_EQ(events[i].position.y, command.position.y);
        EXPECT_EQ(events[i].touchId, command.finger);
        EXPECT_EQ(events[i].keyCode, command.keyCode);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandInputTest, ::testing::ValuesIn(kCommandInputs));

TEST(ScriptParser, ReportsEveryBadLineInOrder) {
    engine::ScriptParse parse = engine::parseScript("tap 1\nwait 1\nfly\n\nscreenshot ..\n");
    ASSERT_EQ(parse.errors.size(), 3u);
    EXPECT_EQ(parse.errors[0].line, 1);
    EXPECT_EQ(parse.errors[1].line, 3);
    EXPECT_EQ(parse.errors[2].line, 5);
    EXPECT_EQ(parse.errorText().substr(0, 8), "line 1: ");
}

TEST(ScriptParser, EmptyAndCommentOnlyScriptsAreEmpty) {
    // The last text has no space after the #, and the one before it has spaces in front; both are
    // still comments.
    for (const char* text : {"", "\n\n", "# nothing\n   # at all", "#tap 1 2"}) {
        engine::ScriptParse parse = engine::parseScript(text);
        EXPECT_TRUE(parse.ok());
        EXPECT_TRUE(parse.script.commands.empty());
    }
}

TEST(ScriptParser, UnreadableFileIsAnError) {
    engine::ScriptParse parse = engine::loadScriptFile("/nonexistent/melkey.script");
    ASSERT_EQ(parse.errors.size(), 1u);
    // Script lines count from 1, so 0 marks an error that belongs to no line.
    EXPECT_EQ(parse.errors[0].line, 0);
    EXPECT_NE(parse.errors[0].message.find("cannot read"), std::string::npos);
}

}  // namespace

namespace {

// Keys by where they sit, as the USB HID usage tables number them, with the
// code a US layout gives; a note key goes on to play its note.
struct NamedKeyCase {
    const char* line;
    int scanCode;
    int keyCode;
    int note;  // -1: plays none
};

// Notes count up in semitones from 0 at "a": "w" gives 1 and "k" gives 12, an octave higher.
// "escape" and "back" must give the same scan code and key code.
const NamedKeyCase kNamedKeys[] = {
    {"key a", 4, 'a', 0},
    {"key w", 26, 'w', 1},
    {"key k", 14, 'k', 12},
    {"key z", 29, 'z', -1},
    {"key 1", 30, '1', -1},
    {"key 0", 39, '0', -1},
    {"key space", 44, ' ', -1},
    {"key semicolon", 51, ';', -1},
    {"key escape", 41, engine::kBackKey, -1},
    {"key back", 41, engine::kBackKey, -1},
};

TEST(ScriptParser, KeyByNamePressesTheKeyAtThatPlace) {
    for (const NamedKeyCase& c : kNamedKeys) {
        engine::ScriptParse parse = engine::parseScript(std::string(c.line) + "\n");
        ASSERT_TRUE(parse.ok()) << c.line << ": " << parse.errorText();
        const std::vector<engine::InputEvent> events = engine::inputEventsOf(parse.script.commands.at(0));
        ASSERT_EQ(events.size(), 2u) << c.line;
        EXPECT_EQ(events[0].kind, engine::InputEvent::Kind::KeyDown) << c.line;
        EXPECT_EQ(events[1].kind, engine::InputEvent::Kind::KeyUp) << c.line;
        // Made anew for each row, so no key from an earlier row can affect this one; within a row
        // it sees the press before the release.
        engine::ComputerKeyNotes notes;
        for (const engine::InputEvent& e : events) {
            EXPECT_EQ(e.scanCode, c.scanCode) << c.line;
            EXPECT_EQ(e.keyCode, c.keyCode) << c.line;
            engine::InputEvent note;
            // Both the press and the release must translate for a note key, and neither for a row
            // with -1. The test is >= 0 because 0 is a real note, the one "a" plays.
            EXPECT_EQ(notes.translate(e, note), c.note >= 0) << c.line;
            // The note is compared only where one is expected, as translate is to return false for
            // the other rows.
            if (c.note >= 0) {
                EXPECT_EQ(note.note, c.note) << c.line;
            }
        }
    }
}

}  // namespace
