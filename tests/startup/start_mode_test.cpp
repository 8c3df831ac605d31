/*
 * Checks that the start mode depends only on whether one argument equals --update-helper exactly,
 * wherever it stands in the list.
 */
#include "startup/start_mode.hpp"

#include <gtest/gtest.h>

namespace quorvel::startup {
namespace {

struct ModeCase {
    const char* name;
    std::vector<std::string> args;
    StartMode expected;
};

// The first element counts like the others, so the flag in the program path's place still selects
// UpdateHelper. Near misses fall back to Normal: an attached =1, a blank at either end, other
// letter case or a shortened flag. An empty list is valid input and gives Normal too.
TEST(StartMode, ChosenFromWholeArgumentsAnywhere) {
    const ModeCase cases[] = {
        {"no arguments", {"quorvel"}, StartMode::Normal},
        {"flag alone", {"quorvel", "--update-helper"}, StartMode::UpdateHelper},
        {"flag before others", {"quorvel", "--update-helper", "x"}, StartMode::UpdateHelper},
        {"flag between others", {"quorvel", "a", "--update-helper", "b"}, StartMode::UpdateHelper},
        {"flag as the program path", {"--update-helper"}, StartMode::UpdateHelper},
        {"flag as the program path with others", {"--update-helper", "--other"}, StartMode::UpdateHelper},
        {"attached value", {"quorvel", "--update-helper=1"}, StartMode::Normal},
        {"trailing blank inside", {"quorvel", "--update-helper "}, StartMode::Normal},
        {"leading blank inside", {"quorvel", " --update-helper"}, StartMode::Normal},
        {"other letter case", {"quorvel", "--Update-Helper"}, StartMode::Normal},
        {"single hyphen", {"quorvel", "-update-helper"}, StartMode::Normal},
        {"prefix only", {"quorvel", "--update-help"}, StartMode::Normal},
        {"empty list", {}, StartMode::Normal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_start_mode(c.args), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quorvel::startup
