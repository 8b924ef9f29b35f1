// The parent's volume keys: which keys they are, what each press does, and
// the factor every sound then plays at.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/MasterVolume.h"

namespace {

using Kind = engine::InputEvent::Kind;

engine::InputEvent key(Kind kind, int keyCode, int scanCode = 0) {
    engine::InputEvent e;
    e.kind = kind;
    e.keyCode = keyCode;
    e.scanCode = scanCode;
    return e;
}

struct PressCase {
    const char* name;
    int startLevel;
    bool startMuted;
    int keyCode;
    int scanCode;
    int level;
    bool muted;
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

// Key codes are SDL's (a character's own code); the keypad's by scan code.
const PressCase kPresses[] = {
    {"plus", 50, false, '+', 0, 60, false},
    {"equals_the_plus_key_unshifted", 50, false, '=', 46, 60, false},
    {"keypad_plus", 50, false, 0x40000057, 87, 60, false},
    {"minus", 50, false, '-', 45, 40, false},
    {"keypad_minus", 50, false, 0x40000056, 86, 40, false},
    {"plus_at_the_top", 100, false, '+', 0, 100, false},
    {"minus_at_the_bottom", 0, false, '-', 0, 0, false},
    {"minus_to_silence", 10, false, '-', 0, 0, false},
    {"m_mutes", 70, false, 'm', 16, 70, true},
    {"m_unmutes", 70, true, 'm', 16, 70, false},
    {"capital_m", 70, false, 'M', 0, 70, true},
    {"plus_ends_the_mute", 70, true, '+', 0, 80, false},
    {"minus_ends_the_mute", 70, true, '-', 0, 60, false},
};

class MasterVolumePressTest : public ::testing::TestWithParam<PressCase> {};

TEST_P(MasterVolumePressTest, ActsAsTheKeyGoesDown) {
    const PressCase& c = GetParam();
    engine::MasterVolume volume;
    volume.set(c.startLevel, c.startMuted);
    int changes = 0;
    volume.setOnChange([&] { ++changes; });
    EXPECT_TRUE(volume.takeKey(key(Kind::KeyDown, c.keyCode, c.scanCode)));
    EXPECT_EQ(volume.level(), c.level);
    EXPECT_EQ(volume.muted(), c.muted);
    EXPECT_EQ(changes, 1);
    // Coming up, the key is still the volume's, and changes nothing more.
    EXPECT_TRUE(volume.takeKey(key(Kind::KeyUp, c.keyCode, c.scanCode)));
    EXPECT_EQ(volume.level(), c.level);
    EXPECT_EQ(changes, 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, MasterVolumePressTest, ::testing::ValuesIn(kPresses),
                         [](const auto& p) { return std::string(p.param.name); });

// Keys that are not the volume's pass on: the piano's letters, Escape (the
// back key), and any key sitting where a note is played, whatever it prints.
TEST(MasterVolume, OtherKeysPassOn) {
    engine::MasterVolume volume;
    const std::vector<engine::InputEvent> others = {
        key(Kind::KeyDown, 'a', 4),  key(Kind::KeyDown, 'k', 14), key(Kind::KeyDown, 6, 41),
        key(Kind::KeyDown, 'r', 21), key(Kind::KeyDown, 'n', 17), key(Kind::KeyUp, 'a', 4),
        key(Kind::KeyDown, '-', 4),  key(Kind::KeyDown, 'm', 13), key(Kind::TouchDown, '-', 0),
        key(Kind::NoteDown, '+', 0),
    };
    for (const engine::InputEvent& e : others) {
        EXPECT_FALSE(volume.takeKey(e)) << e.keyCode << " / " << e.scanCode;
    }
    EXPECT_EQ(volume.level(), 100);
    EXPECT_FALSE(volume.muted());
}

TEST(MasterVolume, FactorIsTheLevelOrNothingWhenMuted) {
    struct Case {
        int level;
        bool muted;
        float factor;
    };
    const Case cases[] = {{100, false, 1.0f}, {50, false, 0.5f},  {0, false, 0.0f},
                          {100, true, 0.0f},  {130, false, 1.0f}, {-5, false, 0.0f}};
    for (const Case& c : cases) {
        engine::MasterVolume volume;
        volume.set(c.level, c.muted);
        EXPECT_FLOAT_EQ(volume.factor(), c.factor) << c.level << (c.muted ? " muted" : "");
    }
}

}  // namespace
