#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/hand_over.hpp"

namespace quorvel::platform {

// This process holds the instance key and receives hand-overs until it is
// destroyed. The receiver is called on a background thread, once for each
// well-formed hand-over; the sending copy waits until it has returned.
class InstanceClaim {
public:
    virtual ~InstanceClaim() = default;
    virtual void start_receiving(std::function<void(const HandOver&)> receiver) = 0;
};

struct HandedOver {};   // another copy runs and has received the hand-over
struct Unreachable {};  // another copy holds the key but cannot be reached
struct NotAnswered {};  // another copy was reached but did not take the hand-over in time
struct Refused {};      // another copy was reached and could not take the hand-over
struct NoPrivatePlace {};  // nowhere to keep the key that only this user can reach
using InstanceOutcome =
    std::variant<std::unique_ptr<InstanceClaim>, HandedOver, Unreachable, NotAnswered, Refused, NoPrivatePlace>;

// Claims the key derived from `identifier`, or hands `hand_over` to the copy
// that holds it, waiting at most kHandOverAnswerTime without progress. The
// key and the receiving end live where only this user can reach them: where
// the system keeps such things for the user, and else in a private folder
// in `own_folder` (the program's data folder), which nobody else can have
// made first. NoPrivatePlace when none of those can be used.
InstanceOutcome claim_single_instance(const std::string& identifier, const HandOver& hand_over,
                                      const std::optional<std::filesystem::path>& own_folder = std::nullopt);

}  // namespace quorvel::platform
