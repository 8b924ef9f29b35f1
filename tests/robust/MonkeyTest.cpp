#include <gtest/gtest.h>

#include "tests/robust/Monkey.h"

namespace {

TEST(MonkeyTest, FixedSeedsBreakNoRule) {
    monkey::Report report;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        monkey::Monkey m(MELKEY_ASSET_ROOT, seed);
        m.run(3000, report);
    }
    for (const std::string& v : report.violations) ADD_FAILURE() << v;
    EXPECT_EQ(report.violationCount, 0u);
    // The monkey must get around, or it proves little.
    EXPECT_GE(report.screensReached.size(), 6u);
}

}  // namespace
