/*
 * Plays the game with random input and checks after every event that its rules still hold. The run
 * loop relaunches the game whenever it has ended, then picks one weighted event, sends it through
 * the headless runner and judges the outcome. What the judgement compares against, such as whether
 * a demonstration was playing and how long the sound log was, is taken before the event is sent.
 * One random generator serves the aiming, the choice of event and the waits, so adding or
 * reordering a draw changes everything that follows for a given seed.
 */
#include "tests/robust/Monkey.h"
#include "tests/support/SceneQueries.h"

#include <cmath>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/runtime/Transition.h"
#include "engine/scene/Menu.h"
#include "game/app/AppLifecycle.h"
#include "game/app/Navigation.h"
#include "game/keyboard/PianoKey.h"
#include "game/lesson/LessonLayer.h"

namespace monkey {
namespace {

// Limits only the stored texts; the violation count goes on rising past it.
constexpr std::size_t kMaxViolationsKept = 20;

// Lit is read from the picture the key shows, so this follows what a player would see.
bool isLit(const engine::MenuItem* key) {
    const std::string& file = key->getNormalImage()->getFile();
    return file == game::kWhiteKeyLit || file == game::kBlackKeyLit;
}

}  // namespace

// No game starts here; the first run launches it. The generator is seeded once, so a relaunch
// continues the random sequence instead of repeating it.
Monkey::Monkey(std::string assetRoot, std::uint32_t seed) : assetRoot_(std::move(assetRoot)), random_(seed) {}

// The runner goes first, so that whatever its teardown leaves in the autorelease pool is released
// by the drain.
Monkey::~Monkey() {
    runner_.reset();
    engine::AutoreleasePool::current().drain();
}

// The old game is torn down and the pool drained before the new runner is built, so two games
// never overlap. Both flags restart because the new game has seen neither a touch nor a trip to
// the background.
void Monkey::launch(Report& report) {
    runner_.reset();
    engine::AutoreleasePool::current().drain();
    runner_ = std::make_unique<engine::HeadlessRunner>(assetRoot_);
    runner_->launch(std::unique_ptr<engine::Application>(melkey_app_init(nullptr, nullptr)));
    fingerDown_ = false;
    inBackground_ = false;
    ++report.launches;
}

// Three times in four this picks a pressable item; otherwise, or with no scene or items, it picks
// a point that may lie slightly off the screen.
engine::Vec2 Monkey::somewhereUseful() {
    std::uniform_real_distribution<float> x(-20, 980), y(-20, 660);
    engine::Scene* scene = runner_->director().getRunningScene();
    std::vector<engine::MenuItem*> items;
    if (scene) testsupport::collectPressableItems(scene, items);
    // Mostly aim at something that reacts, so every screen gets visited.
    if (!items.empty() && std::uniform_int_distribution<int>(0, 3)(random_) != 0) {
        engine::Rect r =
            items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random_)]->boundingBoxInWorld();
        // Keeps to the inner part of the item: one 50 wide at x 100 is hit between 105 and 145.
        std::uniform_real_distribution<float> u(0.1f, 0.9f);
        return {r.origin.x + u(random_) * r.size.width, r.origin.y + u(random_) * r.size.height};
    }
    return {x(random_), y(random_)};
}

// The game survives between calls, so a second run carries on where the first stopped.
void Monkey::run(std::uint64_t events, Report& report) {
    // The game's log lines are expected here (no host, damaged input); the
    // monkey judges by the rules below, not by the log.
    engine::LogSink previous = engine::setLogSink([](const engine::LogLine&) {});
    if (!runner_) launch(report);
    for (std::uint64_t k = 0; k < events; ++k) {
        // Checked before each step, so a step always starts with a game that has not ended, even
        // if the previous event closed it.
        if (runner_->director().hasEnded()) launch(report);
        step(report);
        ++report.events;
    }
    engine::setLogSink(previous);
}

void Monkey::step(Report& report) {
    engine::HeadlessRunner& r = *runner_;
    // Valid only until the event is sent, since the event may replace the screen; afterwards only
    // the saved flag and log length are used.
    auto* lessonBefore = dynamic_cast<game::LessonLayer*>(const_cast<game::ScreenLayer*>(game::runningScreen()));
    bool demoBefore = lessonBefore && lessonBefore->demoPlaying;
    std::size_t soundsBefore = r.backend().soundLog().size();
    int kind = std::uniform_int_distribution<int>(0, 99)(random_);
    std::string event;
    bool touch = true;
    if (kind < 30) {
        engine::Vec2 p = somewhereUseful();
        // Now and then a child who follows the lit key, so songs get finished.
        if (lessonBefore && !demoBefore && kind < 15) {
            // With no key lit, the random point chosen above stands.
            for (engine::MenuItem* key : lessonBefore->keys) {
                if (isLit(key)) {
                    engine::Rect box = key->boundingBoxInWorld();
                    p = {box.origin.x + box.size.width / 2, box.origin.y + 12};
                }
            }
        }
        r.tap(p);
        event = "tap";
    } else if (kind < 40) {
        engine::Vec2 p = somewhereUseful();
        r.touchDown(p, 0);
        fingerDown_ = true;
        event = "down";
    } else if (kind < 50) {
        // Sent whether or not a finger is down, as are the lifts below.
        r.touchMove(somewhereUseful(), 0);
        event = "move";
    } else if (kind < 58) {
        r.touchUp(somewhereUseful(), 0);
        fingerDown_ = false;
        event = "up";
    } else if (kind < 62) {
        // A second finger while the first is down.
        r.touchDown(somewhereUseful(), 1);
        r.touchUp(somewhereUseful(), 1);
        event = "second finger";
    } else if (kind < 64) {
        // This point lies outside the range of the random points.
        r.touchUp({-50, -50}, 0);
        fingerDown_ = false;
        event = "lift outside";
    } else if (kind < 67) {
        touch = false;
        // Two times in three the back key, otherwise an arbitrary code. Presses and releases are
        // drawn independently, so either may come unpaired.
        int code = std::uniform_int_distribution<int>(0, 2)(random_) ? engine::kBackKey : 42;
        if (std::uniform_int_distribution<int>(0, 1)(random_)) {
            r.keyDown(code);
            event = "key down";
        } else {
            r.keyUp(code);
            event = "key up";
        }
    } else if (kind < 69) {
        touch = false;
        if (inBackground_) {
            r.enterForeground();
            event = "foreground";
        } else {
            r.enterBackground();
            event = "background";
        }
        inBackground_ = !inBackground_;
    } else {
        // Waiting is no touch: a demonstration may sound its own notes meanwhile, so the locked
        // key rule must not apply.
        touch = false;
        // Time steps from a millisecond to several seconds, on a log scale:
        // one long frame (a stall) or a run of ordinary frames.
        double seconds = std::exp(std::uniform_real_distribution<double>(std::log(0.001), std::log(4.0))(random_));
        // Only waits under two seconds can be split into frames; the rest arrive as a single long
        // one.
        if (std::uniform_int_distribution<int>(0, 3)(random_) == 0 && seconds < 2.0) {
            r.advance(seconds);
        } else {
            r.frame(seconds);
        }
        std::ostringstream s;
        s << "wait " << seconds;
        event = s.str();
    }
    check(event, touch, soundsBefore, demoBefore, report);
}

void Monkey::check(const std::string& event, bool touchEvent, std::size_t soundsBefore, bool demoBefore,
                   Report& report) {
    engine::HeadlessRunner& r = *runner_;
    std::vector<std::string> broken;
    engine::Director& director = r.director();
    // An ended game has no screen to judge, but the sound rule further down still applies.
    if (!director.hasEnded()) {
        engine::Scene* scene = director.getRunningScene();
        const game::ScreenLayer* screen = game::runningScreen();
        if (!scene) {
            broken.push_back("no running scene");
        } else if (!scene->isTransition() && !screen) {
            // A transition may run without a game screen, so only other scenes count as broken.
            broken.push_back("the running scene is not one of the game's screens");
        }
        if (screen) {
            report.screensReached.insert(game::screenInfo(screen->screen()).className);
            if (auto* lesson = dynamic_cast<const game::LessonLayer*>(screen)) {
                int shown = 0;
                for (auto* page : lesson->pages) shown += page->isVisible() ? 1 : 0;
                if (shown != 1) broken.push_back("a lesson shows " + std::to_string(shown) + " pages");
                int n = static_cast<int>(lesson->song().notes.size());
                // The index may equal the number of notes: with 8 notes, 0 to 8 are accepted.
                if (lesson->guidedIndex < 0 || lesson->guidedIndex > n) broken.push_back("guidedIndex out of range");
                int lit = 0, enabled = 0;
                for (auto* key : lesson->keys) {
                    lit += isLit(key) ? 1 : 0;
                    enabled += key->isEnabled() ? 1 : 0;
                }
                // More than one lit key is tolerated only during a demonstration.
                if (!lesson->demoPlaying && lit > 1) broken.push_back(std::to_string(lit) + " keys lit in guided play");
                if (lesson->demoPlaying && enabled > 0) broken.push_back("a key is enabled during the demonstration");
            }
        }
    }
    // While the demonstration plays the keys are locked: a touch may sound
    // the click of a button, never a note.
    if (touchEvent && demoBefore) {
        const auto& log = r.backend().soundLog();
        // Looks only at sounds added by this event: with 5 entries before and 7 now, it reads
        // entries 5 and 6.
        for (std::size_t k = soundsBefore; k < log.size(); ++k) {
            if (log[k].kind == engine::SoundRecord::Kind::Play && log[k].file != game::kClickSound) {
                broken.push_back("a locked key sounded " + log[k].file);
            }
        }
    }
    for (const std::string& b : broken) {
        ++report.violationCount;
        if (report.violations.size() < kMaxViolationsKept) {
            // The event counter rises only after the step, so numbering starts at 0 for a fresh
            // report.
            report.violations.push_back("event " + std::to_string(report.events) + " (" + event + "): " + b);
        }
    }
}

}  // namespace monkey
