#include "platform/hand_over.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::platform {

namespace {

// A text as a JSON string. Arguments and folder names are any bytes here:
// the running copy is reached even when they are not UTF-8, with such bytes
// as U+FFFD.
std::string json_text(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string hand_over_line(const HandOver& hand_over, std::size_t limit) {
    // {"args":[…],"cwd":…}, written piece by piece so that what fits is
    // known without writing the message again for each argument left out.
    static constexpr std::string_view kHead = "{\"args\":[";
    static constexpr std::string_view kMiddle = "],\"cwd\":";
    static constexpr std::string_view kTail = "}\n";
    std::string folder = json_text(hand_over.working_dir);
    const std::size_t frame = kHead.size() + kMiddle.size() + kTail.size();
    if (frame + folder.size() > limit) folder = json_text("");
    std::string line(kHead);
    bool first = true;
    for (const auto& arg : hand_over.args) {
        const std::string item = json_text(arg);
        if (line.size() + (first ? 0 : 1) + item.size() + kMiddle.size() + folder.size() + kTail.size() > limit) break;
        if (!first) line += ',';
        line += item;
        first = false;
    }
    line += kMiddle;
    line += folder;
    line += kTail;
    return line;
}

std::string greeting_line(std::string_view identifier) {
    return "{\"instance\":" + json_text(std::string(identifier)) + "}\n";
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
