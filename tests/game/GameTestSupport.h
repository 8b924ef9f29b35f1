// Drives the real game on the headless backend: start-up, touches at design
// coordinates, virtual time, and questions about what a child would see and
// hear.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/run/HeadlessRunner.h"
#include "engine/runtime/Transition.h"
#include "game/app/AppLifecycle.h"
#include "game/app/Navigation.h"
#include "game/lesson/LessonLayer.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/SceneQueries.h"

#ifndef MELKEY_ASSET_ROOT
#error "MELKEY_ASSET_ROOT must name the assets folder"
#endif

namespace gametest {

class GameTest : public ::testing::Test {
public:
    GameTest() : runner_(std::make_unique<engine::HeadlessRunner>(MELKEY_ASSET_ROOT)) {
        app_ = melkey_app_init(nullptr, nullptr);
        runner_->launch(std::unique_ptr<engine::Application>(app_));
    }
    ~GameTest() override {
        runner_.reset();
        engine::AutoreleasePool::current().drain();
    }

    engine::HeadlessRunner& runner() { return *runner_; }
    engine::Director& director() { return runner_->director(); }
    engine::HeadlessBackend& backend() { return runner_->backend(); }

    // The screen layer of the running scene (nullptr during a cross-fade).
    const game::ScreenLayer* screen() { return game::runningScreen(); }
    template <typename T>
    T* layer() {
        return dynamic_cast<T*>(const_cast<game::ScreenLayer*>(screen()));
    }
    game::LessonLayer* lesson() { return layer<game::LessonLayer>(); }
    bool on(game::Screen s) {
        const game::ScreenLayer* l = screen();
        return l && l->screen() == s;
    }

    // Goes straight to a screen, as if a fade had just finished.
    void open(game::Screen s) {
        director().replaceScene(game::screenInfo(s).createScene());
        runner().frame();
    }
    // Waits for a cross-fade to finish.
    void settle() { runner().advance(1.6); }

    static engine::Vec2 centreOf(const engine::Node* node) { return testsupport::centreOf(node); }
    void tapNode(const engine::Node* node) { runner().tap(centreOf(node)); }

    // The files played since the given position of the sound log.
    std::vector<std::string> playedSince(std::size_t from) {
        std::vector<std::string> files;
        const auto& log = backend().soundLog();
        for (std::size_t k = from; k < log.size(); ++k) {
            files.push_back(log[k].kind == engine::SoundRecord::Kind::PauseAll ? "<pause>" : log[k].file);
        }
        return files;
    }
    std::size_t soundMark() { return backend().soundLog().size(); }

    engine::TransitionCrossFade* fade() {
        return dynamic_cast<engine::TransitionCrossFade*>(director().getRunningScene());
    }

    enginetest::LogCapture log_;
    std::unique_ptr<engine::HeadlessRunner> runner_;
    engine::Application* app_ = nullptr;
};

}  // namespace gametest
