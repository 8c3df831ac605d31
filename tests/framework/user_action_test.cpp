#include "framework/user_action.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::framework {
namespace {

TEST(UserActionGate, OneOpenPerAction) {
    struct Case {
        const char* name;
        std::vector<int> at_ms;
        std::vector<bool> opened;
    };
    const Case cases[] = {
        {"a single request", {0}, {true}},
        {"a burst", {0, 1, 2, 3}, {true, false, false, false}},
        {"a slow burst whose requests each follow the one before closely", {0, 400, 800, 1200, 1600},
         {true, false, false, false, false}},
        {"two actions a second apart", {0, 1000}, {true, true}},
        {"a pause after a burst starts a new action", {0, 900, 1900}, {true, false, true}},
    };
    for (const auto& c : cases) {
        UserActionGate gate;
        const auto start = UserActionGate::Clock::time_point{} + std::chrono::hours(1);
        std::vector<bool> opened;
        for (int ms : c.at_ms) opened.push_back(gate.starts_an_action(start + std::chrono::milliseconds(ms)));
        EXPECT_EQ(opened, c.opened) << c.name;
    }
}

TEST(UserActionGate, AnOpenThatTakesAWhileStaysInItsAction) {
    UserActionGate gate;
    const auto start = UserActionGate::Clock::time_point{} + std::chrono::hours(1);
    EXPECT_TRUE(gate.starts_an_action(start));
    gate.handled(start + std::chrono::milliseconds(1500));  // the opener took a second and a half
    EXPECT_FALSE(gate.starts_an_action(start + std::chrono::milliseconds(1600)));
    gate.handled(start + std::chrono::milliseconds(1650));
    EXPECT_TRUE(gate.starts_an_action(start + std::chrono::milliseconds(2700)));
    // Nothing asked yet: nothing to extend.
    UserActionGate fresh;
    fresh.handled(start);
    EXPECT_TRUE(fresh.starts_an_action(start + std::chrono::milliseconds(10)));
}

}  // namespace
}  // namespace quorvel::framework
