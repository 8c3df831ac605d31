#pragma once
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quorvel::platform {

// What a second copy hands to the running one.
struct HandOver {
    std::vector<std::string> args;
    std::string working_dir;
};

// This process holds the instance key and receives hand-overs until it is
// destroyed. The receiver is called on a background thread; the sending copy
// waits until it has returned.
class InstanceClaim {
public:
    virtual ~InstanceClaim() = default;
    virtual void start_receiving(std::function<void(const HandOver&)> receiver) = 0;
};

struct HandedOver {};   // another copy runs and has received the hand-over
struct Unreachable {};  // another copy holds the key but cannot be reached
using InstanceOutcome = std::variant<std::unique_ptr<InstanceClaim>, HandedOver, Unreachable>;

// Claims the key derived from `identifier`, or hands `hand_over` to the copy
// that holds it.
InstanceOutcome claim_single_instance(const std::string& identifier, const HandOver& hand_over);

}  // namespace quorvel::platform
