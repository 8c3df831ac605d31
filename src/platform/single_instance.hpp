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

// Told, as a line for the log, each place the claim passed over and why.
using InstanceNote = std::function<void(const std::string&)>;

// Claims the key derived from `identifier`, or hands `hand_over` to the copy
// that holds it, waiting at most kHandOverAnswerTime without progress. The
// key and the receiving end live where only this user can reach them, and
// copies of one user and data folder meet whatever the environment of each.
// Where the system has no named objects of the user's session for them,
// the key is held in a private folder in `own_folder` (the program's data
// folder), which nobody else can have made first, and in the place the
// system keeps such things for the user, else a private folder of the
// user's own in the temporary folder (in both where the data folder cannot
// say where the copy listens); the copy that holds it writes into each
// where it listens. A new copy tries every place another process holds
// before it takes that copy for unreachable, and holds the key in the
// places left free. NoPrivatePlace when none of those can be used.
InstanceOutcome claim_single_instance(const std::string& identifier, const HandOver& hand_over,
                                      const std::optional<std::filesystem::path>& own_folder = std::nullopt,
                                      const InstanceNote& note = {});

}  // namespace quorvel::platform
