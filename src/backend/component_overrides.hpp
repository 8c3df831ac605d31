#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvel::backend {

// Components the user points the shell at instead of the shipped ones, read
// afresh from `components/active.txt` of the shell data folder at every
// launch. The shell never writes that file.
struct ComponentOverrides {
    // The backend program file, or a folder holding it.
    std::optional<std::filesystem::path> backend;
    // A folder put first on the backend's PATH.
    std::optional<std::filesystem::path> runtime;
};

inline constexpr std::string_view components_dir_name = "components";
inline constexpr std::string_view overrides_file_name = "active.txt";
// A few lines of paths; a file larger than this is no overrides file.
inline constexpr std::size_t overrides_file_most = 64 * 1024;

// The overrides in the file's text: none at all when the text is not UTF-8;
// otherwise `key=value` lines, blank lines and lines beginning with "#"
// skipped, split at the first "=", both sides trimmed, keys compared with
// letter case, an empty value ignored and the last value of a key kept.
ComponentOverrides parse_component_overrides(std::string_view text);

// The overrides of `components/active.txt` in `data`; none when the file is
// missing, unreadable, no regular file or larger than `overrides_file_most`.
ComponentOverrides read_component_overrides(const std::filesystem::path& data);

}  // namespace quorvel::backend
