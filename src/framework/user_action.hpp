#pragma once
#include <chrono>
#include <optional>

namespace quorvel::framework {

// One user action may send the user to one outside address, however many
// windows its handler asks for. A request that follows the one before within
// `kOneUserAction` belongs to the same action: the gap is measured from the
// end of the last request, opened or not, so neither a handler nor an opener
// slowed down by a busy machine splits one action in two.
class UserActionGate {
public:
    using Clock = std::chrono::steady_clock;
    // Long enough for a page's handler on a starved machine; only pages other
    // than the application's own are held to it.
    static constexpr std::chrono::milliseconds kOneUserAction{5000};

    // Whether a request at `now` starts a new action.
    bool starts_an_action(Clock::time_point now) {
        const bool same_action = last_request_ && now - *last_request_ < kOneUserAction;
        last_request_ = now;
        return !same_action;
    }

    // The request taken at the last `starts_an_action` was handled at `now`.
    void handled(Clock::time_point now) {
        if (last_request_) last_request_ = now;
    }

private:
    std::optional<Clock::time_point> last_request_;
};

}  // namespace quorvel::framework
