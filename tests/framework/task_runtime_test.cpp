/*
 * Checks what a completion callback receives when blocking work returns normally, throws a
 * standard exception or throws something else.
 */
#include "framework/task_runtime.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "support/waits.hpp"

namespace quorvel::framework {
namespace {

// Turns the callback into a return value. Both lambdas refer to `work` and `done` in this frame,
// so it must not return before the callback has delivered its result.
std::optional<std::string> outcome_of(std::function<void()> work) {
    std::promise<std::optional<std::string>> done;
    TaskRuntime::shared().spawn([&] {
        TaskRuntime::shared().spawn_blocking(std::move(work), [&](std::optional<std::string> failure) {
            done.set_value(std::move(failure));
        });
    });
    // The promise holds its result, so a callback that finishes before this line is not missed.
    auto future = done.get_future();
    EXPECT_EQ(future.wait_for(test::kHangLimit), std::future_status::ready);
    return future.get();
}

TEST(TaskRuntime, AFaultInABlockingTaskIsDescribedNotFatal) {
    EXPECT_EQ(outcome_of([] {}), std::nullopt);
    const auto failure = outcome_of([] { throw std::logic_error("a lock was left broken"); });
    ASSERT_TRUE(failure.has_value());
    // Only the start and end are compared; the text between them is left open.
    EXPECT_TRUE(failure->starts_with("task ")) << *failure;
    EXPECT_TRUE(failure->ends_with(" failed with message \"a lock was left broken\"")) << *failure;
    // An int carries no what(), so the description ends without a message.
    const auto silent = outcome_of([] { throw 42; });
    ASSERT_TRUE(silent.has_value());
    EXPECT_TRUE(silent->ends_with(" failed")) << *silent;
}

}  // namespace
}  // namespace quorvel::framework
