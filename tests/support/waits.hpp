#pragma once
#include <chrono>
#include <thread>

namespace quorvel::test {

// The bound of a wait that ends on an event (a port that accepts, a process
// that exits, a line in a log). It only has to catch a hang, so it leaves
// room for a machine under heavy load, sanitizers and an emulator.
inline constexpr std::chrono::milliseconds kHangLimit{std::chrono::seconds(60)};

// Whether `predicate` holds within `limit`, checked every 10 ms.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = kHangLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return predicate();
}

}  // namespace quorvel::test
