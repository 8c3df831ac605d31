#include "platform/hand_over.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::platform {

std::string hand_over_line(const HandOver& hand_over) {
    const nlohmann::json message{{"args", hand_over.args}, {"cwd", hand_over.working_dir}};
    // Arguments and folder names are any bytes here: the running copy is
    // reached even when they are not UTF-8, with such bytes as U+FFFD.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<HandOver> parse_hand_over(std::string_view line) {
    const auto message = nlohmann::json::parse(line, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    const auto args = message.find("args");
    const auto cwd = message.find("cwd");
    if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string()) return std::nullopt;
    HandOver hand_over;
    for (const auto& arg : *args) {
        if (!arg.is_string()) return std::nullopt;
        hand_over.args.push_back(arg.get<std::string>());
    }
    hand_over.working_dir = cwd->get<std::string>();
    return hand_over;
}

}  // namespace quorvel::platform
