/*
 * Feeds UserActionGate made-up times, so no test has to wait, and checks which requests count as
 * the start of a new user action.
 */
#include "framework/user_action.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::framework {
namespace {

// Times are in tenths of the gap that ends an action.
UserActionGate::Clock::time_point tenths(int count) {
    // Multiplies before dividing, since whole ticks would lose the fraction: 5 ticks * 4 / 10 is
    // 2, while 5 / 10 * 4 is 0.
    return UserActionGate::Clock::time_point{} + std::chrono::hours(1) + UserActionGate::kOneUserAction * count / 10;
}

// The gap runs from the latest request, refused or not: in the slow burst, 16 is far from 0 but
// only 4 after 12. A gap of exactly 10 is enough, as 9 to 19 shows.
TEST(UserActionGate, OneOpenPerAction) {
    struct Case {
        const char* name;
        std::vector<int> at;
        std::vector<bool> opened;
    };
    const Case cases[] = {
        {"a single request", {0}, {true}},
        {"a burst", {0, 0, 0, 0}, {true, false, false, false}},
        {"a slow burst whose requests each follow the one before closely", {0, 4, 8, 12, 16},
         {true, false, false, false, false}},
        {"two actions a gap apart", {0, 10}, {true, true}},
        {"a pause after a burst starts a new action", {0, 9, 19}, {true, false, true}},
    };
    for (const auto& c : cases) {
        UserActionGate gate;
        std::vector<bool> opened;
        for (int at : c.at) opened.push_back(gate.starts_an_action(tenths(at)));
        EXPECT_EQ(opened, c.opened) << c.name;
    }
}

// handled() moves the start of the gap to the time the opener finished: 16 is only 1 after 15,
// though 16 after the request. From 17, the next action can start at 27.
TEST(UserActionGate, AnOpenThatTakesAWhileStaysInItsAction) {
    UserActionGate gate;
    EXPECT_TRUE(gate.starts_an_action(tenths(0)));
    gate.handled(tenths(15));  // the opener took one and a half gaps
    EXPECT_FALSE(gate.starts_an_action(tenths(16)));
    gate.handled(tenths(17));
    EXPECT_TRUE(gate.starts_an_action(tenths(27)));
    // Nothing asked yet: nothing to extend.
    UserActionGate fresh;
    // Had this counted as activity, the request at the same instant would be refused.
    fresh.handled(tenths(0));
    EXPECT_TRUE(fresh.starts_an_action(tenths(0)));
}

}  // namespace
}  // namespace quorvel::framework
