#include <gtest/gtest.h>

#include <vector>

#include "engine/runtime/RunLoop.h"
#include "engine/scene/Scene.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

// The loop the window runs, driven on the headless backend's virtual clock.
class RunLoopTest : public enginetest::TimerTest {
protected:
    engine::RunLoop& loop() { return runner().loop(); }
    // A one-shot timer `delay` seconds from now that moves the node (a
    // change on screen) and notes the time it ran.
    void moveAfter(const std::string& key, double delay) {
        target_->scheduleOnce(
            key,
            [this](float) {
                calls_.push_back(runner().now());
                target_->setPosition(static_cast<float>(calls_.size()), 0);
            },
            static_cast<float>(delay));
    }
    std::vector<double> calls_;
};

TEST_F(RunLoopTest, TimersRunAtTheirDueTimesOffAnyFrameGrid) {
    // Delays that fall between the frames of a 60 Hz grid (and that a float
    // holds exactly, as timers take them).
    const double delays[] = {1.0 / 128, 5.0 / 32, 17.0 / 32};
    const double start = runner().now();
    for (std::size_t i = 0; i < std::size(delays); ++i) moveAfter("t" + std::to_string(i), delays[i]);
    EXPECT_TRUE(loop().runUntil(start + 1));
    ASSERT_EQ(calls_.size(), std::size(delays));
    for (std::size_t i = 0; i < std::size(delays); ++i) EXPECT_NEAR(calls_[i] - start, delays[i], 1e-12) << i;
    // The clock ends where it was asked to.
    EXPECT_DOUBLE_EQ(runner().now(), start + 1);
}

TEST_F(RunLoopTest, AScreenAtRestPresentsNothing) {
    const auto presented = backend().framesPresented();
    EXPECT_TRUE(loop().runUntil(runner().now() + 3600));
    EXPECT_EQ(backend().framesPresented(), presented);
}

TEST_F(RunLoopTest, AChangeOnScreenIsPresentedOnce) {
    const auto presented = backend().framesPresented();
    moveAfter("move", 0.2);
    loop().runUntil(runner().now() + 1);
    EXPECT_EQ(backend().framesPresented(), presented + 1);
}

TEST_F(RunLoopTest, AWaitingEventIsDeliveredByTheNextTurn) {
    engine::InputEvent quit;
    quit.kind = engine::InputEvent::Kind::Quit;
    backend().queueEvent(quit);
    loop().step();
    EXPECT_TRUE(director().isEndRequested());
    // The frame after ends the game, and the loop says so.
    EXPECT_FALSE(loop().step());
    EXPECT_TRUE(director().hasEnded());
}

// What a host that owns the frame (a browser) sees: stepOnce never moves the
// clock or waits, and runs only what is due by the time it is given.
TEST_F(RunLoopTest, StepOnceRunsOnlyWhatIsDueWithoutWaiting) {
    const double start = runner().now();
    moveAfter("move", 0.5);
    struct Frame {
        double at;          // the host frame's time, from the start
        std::size_t calls;  // timer calls so far
    };
    const Frame frames[] = {{0.0, 0}, {0.25, 0}, {0.49, 0}, {0.5, 1}, {0.75, 1}};
    for (const Frame& f : frames) {
        backend().setClock(start + f.at);
        EXPECT_TRUE(loop().stepOnce(start + f.at));
        EXPECT_DOUBLE_EQ(runner().now(), start + f.at) << f.at;
        EXPECT_EQ(calls_.size(), f.calls) << f.at;
    }
    EXPECT_EQ(loop().nextWake(), engine::RunLoop::kNever);
}

TEST_F(RunLoopTest, NextWakeNamesTheNextTimer) {
    const double start = runner().now();
    moveAfter("move", 0.3125);
    EXPECT_GE(loop().nextWake(), start + 0.3125);
    EXPECT_NEAR(loop().nextWake(), start + 0.3125, 1e-12);
}

}  // namespace
