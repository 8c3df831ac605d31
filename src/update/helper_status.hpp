#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "framework/guarded.hpp"

namespace quorvel::update {

// The update helper's progress, as its page polls it.
struct HelperStatus {
    std::string phase;  // preparing, applying, checking, installed, failed
    std::string message;
};

HelperStatus new_helper_status(const std::string& phase, const std::string& message);

// One JSON object with exactly the keys "phase" and "message", in that order.
nlohmann::ordered_json helper_status_to_json(const HelperStatus& status);

// The managed state of the update-helper mode.
using ManagedHelperStatus = framework::Guarded<HelperStatus>;

}  // namespace quorvel::update
