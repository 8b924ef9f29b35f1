/*
 * Drives timers on target_ through the runner's virtual time and checks when and how often their
 * callbacks ran. Callbacks append runner().now() to calls_, so it holds the time at which a timer
 * was run, which can be later than its due time. advance() covers a stretch of time, while
 * frame(dt) forces a single frame of a chosen length for the stall and jitter cases.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/scene/Scene.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using engine::Node;

class SchedulerTest : public enginetest::TimerTest {
protected:
    std::vector<double> calls_;
    void record() { calls_.push_back(runner().now()); }
};

TEST_F(SchedulerTest, RepeatingTimerFirstFiresOnePeriodAfterItStarts) {
    double start = runner().now();
    target_->schedule(
        "beat", [this](float) { record(); }, 0.6f);
    // Beats are due at 0.6, 1.2 and 1.8; the fourth, at 2.4, lies outside.
    runner().advance(1.85);
    ASSERT_EQ(calls_.size(), 3u);
    for (std::size_t k = 0; k < calls_.size(); ++k) {
        // A call may be off by one 60 Hz frame, but the error must not add up from beat to beat.
        EXPECT_NEAR(calls_[k] - start, 0.6 * static_cast<double>(k + 1), 1.0 / 60 + 1e-9) << k;
    }
}

TEST_F(SchedulerTest, OneShotFiresOnceAfterItsDelay) {
    double start = runner().now();
    target_->scheduleOnce(
        "rest", [this](float) { record(); }, 0.3f);
    runner().advance(2.0);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_NEAR(calls_[0] - start, 0.3, 1.0 / 60 + 1e-9);
    EXPECT_FALSE(target_->isScheduled("rest"));
}

TEST_F(SchedulerTest, UnscheduledTimerNeverFiresAgain) {
    target_->schedule(
        "beat", [this](float) { record(); }, 0.1f);
    runner().advance(0.35);
    std::size_t seen = calls_.size();
    target_->unschedule("beat");
    runner().advance(1.0);
    EXPECT_EQ(calls_.size(), seen);
}

TEST_F(SchedulerTest, TimersOfADiscardedTargetNeverFire) {
    target_->schedule(
        "beat", [this](float) { record(); }, 0.1f);
    target_->removeFromParent();
    runner().advance(1.0);
    EXPECT_TRUE(calls_.empty());
    // The scheduler must drop the entry too, not just skip its calls.
    EXPECT_EQ(director().scheduler().timerCount(), 0u);
}

TEST_F(SchedulerTest, TimerThatUnschedulesItselfIsNotCalledAgain) {
    target_->schedule(
        "beat",
        [this](float) {
            record();
            target_->unschedule("beat");
        },
        0.1f);
    // Ten periods pass, so a timer that survived its own call would show up again.
    runner().advance(1.0);
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(SchedulerTest, TimerWhoseTargetIsReleasedInsideItsCallIsNotCalledAgain) {
    target_->schedule(
        "beat",
        [this](float) {
            record();
            target_->removeFromParent();
        },
        0.1f);
    runner().advance(1.0);
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(SchedulerTest, LongFrameFiresARepeatingTimerOnceAndKeepsThePhase) {
    double start = runner().now();
    target_->schedule(
        "beat", [this](float) { record(); }, 0.6f);
    runner().frame(5.0);  // a stall of more than eight periods
    EXPECT_EQ(calls_.size(), 1u);
    // Beats were due at 4.8 and 5.4, so the time from 5.0 to 5.6 holds one of them, at 5.4. A
    // phase restarted by the stall would give 5.6 instead.
    runner().advance(0.6);
    ASSERT_EQ(calls_.size(), 2u);
    // Back on the beat grid: start + k * 0.6.
    double phase = std::fmod(calls_[1] - start, 0.6);
    // A call a hair before a grid point leaves a remainder near 0.6 rather than near 0, hence the
    // second test.
    EXPECT_TRUE(phase < 1.0 / 60 + 1e-9 || 0.6 - phase < 1e-9) << phase;
}

TEST_F(SchedulerTest, JitteryFramesKeepTheAveragePeriodExact) {
    runner().setFrameInterval(0.013);
    double start = runner().now();
    target_->schedule(
        "beat", [this](float) { record(); }, 0.6f);
    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> frameTime(0.013, 0.020);
    double worstFrame = 0;
    while (calls_.size() < 60) {
        double dt = frameTime(random);
        worstFrame = std::max(worstFrame, dt);
        runner().frame(dt);
    }
    // Sixty beats of 0.6 s make 36 s, and only the last frame's rounding is allowed on top.
    // Restarting the period at each late call would add about half a frame per beat, roughly 0.5 s
    // by now.
    EXPECT_GE(calls_[59] - start, 36.0 - 1e-9);
    EXPECT_LE(calls_[59] - start, 36.0 + worstFrame);
}

TEST_F(SchedulerTest, TimerStartedFromATimerCountsFromTheMomentItWasDue) {
    // A rest started late inside a beat must not push the next beat late.
    double start = runner().now();
    target_->scheduleOnce(
        "first",
        [this](float) {
            record();
            target_->scheduleOnce(
                "second", [this](float) { record(); }, 0.25f);
        },
        0.25f);
    // A stalled frame at 0.3 runs the first late; the loop then wakes for
    // the second at its own due time.
    runner().frame(0.3);
    runner().advance(0.7);
    ASSERT_EQ(calls_.size(), 2u);
    // Due at 0.25 and 0.5: seen at 0.3 (late) and at 0.5.
    EXPECT_NEAR(calls_[0] - start, 0.3, 1e-9);
    // 0.25 + 0.25, counted from the due time; counting from the late call would give 0.55.
    EXPECT_NEAR(calls_[1] - start, 0.5, 1e-9);
}

TEST_F(SchedulerTest, NothingRunsWhileTheAnimationLoopIsStopped) {
    target_->schedule(
        "beat", [this](float) { record(); }, 0.6f);
    runner().advance(0.3);
    director().stopAnimation();
    runner().advance(10.0);
    EXPECT_TRUE(calls_.empty());
    director().startAnimation();
    // 0.3 + 0.29 is 0.59, just short of the beat, because the 10 s spent stopped do not count.
    runner().advance(0.29);
    EXPECT_TRUE(calls_.empty());  // the beat resumes where it was
    runner().advance(0.05);
    EXPECT_EQ(calls_.size(), 1u);
}

}  // namespace
