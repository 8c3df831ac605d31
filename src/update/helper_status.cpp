/*
 * Pairs the helper's phase with its message and turns them into JSON; ordered_json keeps the order
 * of insertion.
 */
#include "update/helper_status.hpp"

namespace quorvel::update {

HelperStatus new_helper_status(const std::string& phase, const std::string& message) { return {phase, message}; }

nlohmann::ordered_json helper_status_to_json(const HelperStatus& status) {
    nlohmann::ordered_json json;
    json["phase"] = status.phase;
    json["message"] = status.message;
    return json;
}

}  // namespace quorvel::update
