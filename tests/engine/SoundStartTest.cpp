#include <gtest/gtest.h>

#include "engine/backend/common/SoundRecord.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

// A sound started with nothing but its id plays once, at its own pitch, in
// the centre, at full volume, as soon as it can.
TEST(SoundStartTest, DefaultsAreAPlainSoundAtOnce) {
    const engine::SoundStart start;
    EXPECT_FALSE(start.loop);
    EXPECT_EQ(start.pitch, 1.0f);
    EXPECT_EQ(start.pan, 0.0f);
    EXPECT_EQ(start.gain, 1.0f);
    EXPECT_FALSE(start.timed);
}

TEST(SoundStartTest, TheRecordCarriesEveryField) {
    engine::SoundStart start;
    start.id = 7;
    start.loop = true;
    start.pitch = 0.5f;
    start.pan = -1;
    start.gain = 0.25f;
    start.when = 2.5;
    start.timed = true;
    const engine::SoundRecord r = engine::recordOf(start, "sounds/do.mp3", 3.0);
    EXPECT_EQ(r.kind, engine::SoundRecord::Kind::Play);
    EXPECT_EQ(r.file, "sounds/do.mp3");
    EXPECT_EQ(r.time, 2.5);
    EXPECT_EQ(r.callTime, 3.0);
    EXPECT_TRUE(r.loop);
    EXPECT_EQ(r.pitch, 0.5f);
    EXPECT_EQ(r.pan, -1.0f);
    EXPECT_EQ(r.gain, 0.25f);
    EXPECT_TRUE(r.timed);
}

class HeadlessSoundTest : public enginetest::EngineTest {};

// The backend names the sound by the id it handed out, and refuses one it
// never loaded with a log line.
TEST_F(HeadlessSoundTest, TheBackendLooksTheNameUpByItsId) {
    director().audio().playEffect("sounds/beep.wav");
    ASSERT_EQ(backend().soundLog().size(), 1u);
    EXPECT_EQ(backend().soundLog()[0].file, "sounds/beep.wav");
    engine::SoundStart stranger;
    stranger.id = 9999;
    backend().playSound(stranger);
    EXPECT_EQ(backend().soundLog().size(), 1u);
    EXPECT_EQ(log_.count("never loaded"), 1);
}

}  // namespace
