#include "framework/command_args.hpp"

namespace quorvel::framework {
namespace {

std::string json_kind(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::null: return "null";
        case nlohmann::ordered_json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case nlohmann::ordered_json::value_t::number_integer:
        case nlohmann::ordered_json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case nlohmann::ordered_json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case nlohmann::ordered_json::value_t::string: return "string " + value.dump();
        case nlohmann::ordered_json::value_t::array: return "sequence";
        case nlohmann::ordered_json::value_t::object: return "map";
        default: return "value";
    }
}

// The checks every reader shares: a bytes payload and a missing key.
std::optional<std::string> common_failure(const Invocation& invocation, const std::string& key, bool required,
                                          const nlohmann::ordered_json** found) {
    const std::string& command = invocation.command();
    if (invocation.has_bytes_payload()) {
        return invalid_args_text(command, key,
                                 "command " + command + " expected a value for key " + key +
                                     " but the IPC call used a bytes payload");
    }
    const auto& args = invocation.args();
    if (args.is_object()) {
        if (const auto it = args.find(key); it != args.end()) {
            *found = &*it;
            return std::nullopt;
        }
    }
    *found = nullptr;
    if (required) return invalid_args_text(command, key, "command " + command + " missing required key " + key);
    return std::nullopt;
}

}  // namespace

std::string invalid_args_text(const std::string& command, const std::string& key, const std::string& detail) {
    return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

ArgResult<std::string> required_text(const Invocation& invocation, const std::string& key) {
    const nlohmann::ordered_json* value = nullptr;
    if (auto failure = common_failure(invocation, key, true, &value)) return ArgResult<std::string>::failure(*failure);
    if (!value->is_string()) {
        return ArgResult<std::string>::failure(invalid_args_text(
            invocation.command(), key, "invalid type: " + json_kind(*value) + ", expected a string"));
    }
    return value->get<std::string>();
}

ArgResult<std::optional<std::string>> optional_text(const Invocation& invocation, const std::string& key) {
    const nlohmann::ordered_json* value = nullptr;
    using Result = ArgResult<std::optional<std::string>>;
    if (auto failure = common_failure(invocation, key, false, &value)) return Result::failure(*failure);
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) {
        return Result::failure(invalid_args_text(invocation.command(), key,
                                                 "invalid type: " + json_kind(*value) + ", expected a string"));
    }
    return std::optional<std::string>(value->get<std::string>());
}

}  // namespace quorvel::framework
