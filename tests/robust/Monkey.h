// A seeded monkey: random touches, slides, second fingers, keys, trips to
// the background and time steps from a millisecond to seconds, thrown at the
// real game on the headless backend. After every event it checks the rules
// a screen must never break.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/run/HeadlessRunner.h"

namespace monkey {

struct Report {
    std::uint64_t events = 0;
    std::uint64_t launches = 0;
    std::set<std::string> screensReached;
    std::vector<std::string> violations;  // the first few broken rules, with the event that broke them
    std::uint64_t violationCount = 0;
};

class Monkey {
public:
    Monkey(std::string assetRoot, std::uint32_t seed);
    ~Monkey();

    // Throws `events` events; relaunches the game whenever the back key ends it.
    void run(std::uint64_t events, Report& report);

private:
    void launch(Report& report);
    void step(Report& report);
    void check(const std::string& event, bool touchEvent, std::size_t soundsBefore, bool demoBefore, Report& report);
    engine::Vec2 somewhereUseful();

    std::string assetRoot_;
    std::mt19937 random_;
    std::unique_ptr<engine::HeadlessRunner> runner_;
    bool fingerDown_ = false;
    bool inBackground_ = false;
};

}  // namespace monkey
