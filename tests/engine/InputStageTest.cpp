#include <gtest/gtest.h>

#include <array>

#include "engine/input/InputStage.h"

namespace {

using Kind = engine::InputEvent::Kind;

// One stage turns every source's input into what the scene hears: a
// computer key that plays a note is heard as the key and then as its note
// (A is do, K the upper do; Z plays nothing), once per press.
struct StageCase {
    const char* what;
    Kind kind;
    int scanCode;
    int note;  // for a NoteDown/NoteUp going in
    std::size_t heard;
    Kind noteKind;  // of the second event, when there is one
    int playedNote;
};

const StageCase kSteps[] = {
    {"a touch", Kind::TouchDown, 0, 0, 1, Kind::Quit, 0},
    {"A goes down", Kind::KeyDown, 4, 0, 2, Kind::NoteDown, 0},
    {"A held (a repeat)", Kind::KeyDown, 4, 0, 1, Kind::Quit, 0},
    {"K goes down", Kind::KeyDown, 14, 0, 2, Kind::NoteDown, 12},
    {"A comes up", Kind::KeyUp, 4, 0, 2, Kind::NoteUp, 0},
    {"A comes up again", Kind::KeyUp, 4, 0, 1, Kind::Quit, 0},
    {"Z goes down", Kind::KeyDown, 29, 0, 1, Kind::Quit, 0},
    {"a MIDI keyboard's mi", Kind::NoteDown, 0, 4, 1, Kind::Quit, 0},
};

TEST(InputStageTest, KeysThatPlayNotesAreHeardAsKeyAndNote) {
    engine::InputStage stage;
    for (const StageCase& c : kSteps) {
        engine::InputEvent in;
        in.kind = c.kind;
        in.scanCode = c.scanCode;
        in.note = c.note;
        std::array<engine::InputEvent, 2> out;
        ASSERT_EQ(stage.take(in, out), c.heard) << c.what;
        EXPECT_EQ(out[0].kind, c.kind) << c.what;
        EXPECT_EQ(out[0].note, c.note) << c.what;
        if (c.heard == 2) {
            EXPECT_EQ(out[1].kind, c.noteKind) << c.what;
            EXPECT_EQ(out[1].note, c.playedNote) << c.what;
        }
    }
}

}  // namespace
