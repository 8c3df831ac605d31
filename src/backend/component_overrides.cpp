/*
 * Turns the user's overrides file into an optional backend program and an optional runtime folder.
 * The file is read whole under a size cap and then parsed line by line; anything unusable leaves a
 * field unset, so the launch falls back to its defaults.
 */
#include "backend/component_overrides.hpp"

#include <string>
#include <variant>

#include "platform/path_text.hpp"
#include "platform/read_file.hpp"

namespace quorvel::backend {

ComponentOverrides parse_component_overrides(std::string_view text) {
    ComponentOverrides overrides;
    if (!platform::is_utf8(text)) return overrides;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Moves past the line before any `continue` can skip the rest, so the loop ends for every
        // input.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

        line = platform::trim_white_space(line);
        if (line.empty() || line.starts_with('#')) continue;
        // Later equals signs belong to the value: "backend = /a=b" gives the path /a=b.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const auto value = platform::trim_white_space(line.substr(equals + 1));
        // An empty value does not undo an earlier one: "backend=" after "backend=/x" keeps /x.
        if (value.empty()) continue;
        const auto key = platform::trim_white_space(line.substr(0, equals));
        if (key == "backend") overrides.backend = platform::path_from_utf8(value);
        else if (key == "runtime") overrides.runtime = platform::path_from_utf8(value);
    }
    return overrides;
}

ComponentOverrides read_component_overrides(const std::filesystem::path& data) {
    auto read = platform::read_whole_file(data / components_dir_name / overrides_file_name, overrides_file_most);
    if (read.index() != platform::kFileBytes) return {};
    return parse_component_overrides(std::get<platform::kFileBytes>(read));
}

}  // namespace quorvel::backend
