// Shared fixture for engine tests: a headless engine over tests/data and a
// capture of the log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/run/HeadlessRunner.h"
#include "engine/scene/Scene.h"

#ifndef MELKEY_TEST_DATA
#error "MELKEY_TEST_DATA must name the tests/data folder"
#endif

namespace enginetest {

// Takes over the log sink for its lifetime and puts the previous one back at the end. Meanwhile
// lines are stored here and not forwarded. The sink holds this object's address, so the object
// must stay where it is, and nested captures must end in reverse order.
class LogCapture {
public:
    LogCapture() {
        previous_ = engine::setLogSink([this](const engine::LogLine& line) { lines_.push_back(line); });
    }
    ~LogCapture() { engine::setLogSink(previous_); }
    const std::vector<engine::LogLine>& lines() const { return lines_; }
    // Counts matching lines, not matches: a line holding the fragment twice counts once.
    int count(const std::string& fragment) const {
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const engine::LogLine& l) {
            return l.text.find(fragment) != std::string::npos;
        }));
    }
    void clear() { lines_.clear(); }

private:
    engine::LogSink previous_;
    std::vector<engine::LogLine> lines_;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest() : runner_(std::make_unique<engine::HeadlessRunner>(MELKEY_TEST_DATA)) {}
    ~EngineTest() override {
        // The runner goes before the pool is drained, so objects it leaves there are released too
        // and don't leak into the next test.
        runner_.reset();
        engine::AutoreleasePool::current().drain();
    }
    engine::HeadlessRunner& runner() { return *runner_; }
    engine::Director& director() { return runner_->director(); }
    engine::HeadlessBackend& backend() { return runner_->backend(); }

    // Declared before the runner, so that lines logged while the engine starts are captured as
    // well.
    LogCapture log_;
    std::unique_ptr<engine::HeadlessRunner> runner_;
};

// A running scene with one plain node in it, to hang timers on.
class TimerTest : public EngineTest {
protected:
    void SetUp() override {
        scene_ = engine::Scene::create();
        target_ = engine::Node::create();
        scene_->addChild(target_);
        director().runWithScene(scene_);
        runner().frame();
    }
    // Plain pointers that own nothing: they are good only while the scene lives, so not after a
    // test replaces it.
    engine::Scene* scene_ = nullptr;
    engine::Node* target_ = nullptr;
};

}  // namespace enginetest
