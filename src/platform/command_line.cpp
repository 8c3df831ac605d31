/*
 * Scans each argument once, holding back a run of backslashes until the character after it decides
 * how many to write.
 */
#include "platform/command_line.hpp"

namespace quorvel::platform {

std::string quote_windows_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // One backslash before a quote becomes 1 * 2 + 1 = 3: two stand for it, the third
            // escapes the quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Without doubling, a trailing backslash would escape the closing quote.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& raw_args) {
    std::string line = "\"" + std::string(program) + "\"";
    for (const auto& arg : args) line += " " + quote_windows_argument(arg);
    for (const auto& raw : raw_args) line += " " + raw;
    return line;
}

}  // namespace quorvel::platform
