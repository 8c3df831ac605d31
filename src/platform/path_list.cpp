/*
 * Converts PATH-style lists between one string and a vector of entries, for both separator
 * conventions. Each splitter walks the text once and grows the last entry of a vector that starts
 * with one empty string, so leading, trailing and doubled separators give empty entries.
 */
#include "platform/path_list.hpp"

namespace quorvel::platform {

std::vector<std::string> split_windows_path_list(std::string_view value) {
    std::vector<std::string> entries(1);
    bool quoted = false;
    // Quotes may open in the middle of an entry: `a;"b;c"d` gives `a` and `b;cd`. An unclosed
    // quote makes the rest of the text one entry.
    for (const char c : value) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            entries.emplace_back();
        } else {
            entries.back() += c;
        }
    }
    return entries;
}

std::optional<std::string> join_windows_path_list(const std::vector<std::string>& entries) {
    std::string joined;
    // A flag, not a test for empty `joined`, decides on the separator, so a leading empty entry
    // still gets one.
    bool first = true;
    for (const auto& entry : entries) {
        if (entry.find('"') != std::string::npos) return std::nullopt;
        if (!first) joined += ';';
        first = false;
        if (entry.find(';') != std::string::npos) {
            joined += '"' + entry + '"';
        } else {
            joined += entry;
        }
    }
    return joined;
}

std::vector<std::string> split_posix_path_list(std::string_view value) {
    std::vector<std::string> entries(1);
    for (const char c : value) {
        if (c == ':') entries.emplace_back();
        else entries.back() += c;
    }
    return entries;
}

std::string join_posix_path_list(const std::vector<std::string>& entries) {
    std::string joined;
    bool first = true;
    for (const auto& entry : entries) {
        if (entry.find(':') != std::string::npos) continue;
        if (!first) joined += ':';
        first = false;
        joined += entry;
    }
    return joined;
}

}  // namespace quorvel::platform
