/*
 * Checks texts before they go to the system, without touching the file system. The command and
 * folder checks stop at the first problem and return it as a phrase, or nothing when the text
 * passes. A NUL is refused under both sets of path rules; the Windows rules then also go through
 * the path name by name.
 */
#include "platform/system_text.hpp"

#include <algorithm>
#include <array>

#include "platform/plain_text.hpp"

namespace quorvel::platform {
namespace {

bool is_separator(char c, PathRules rules) { return c == '/' || (rules == PathRules::Windows && c == '\\'); }

// A name Windows takes for a device in any folder: the name before its first
// dot, without the blanks before that dot, compared without letter case.
bool names_a_device(std::string_view name) {
    // Without a dot, find gives npos and the whole name stays. "NUL .txt" is cut to "NUL " and
    // then "NUL", so it matches.
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    const std::string lower = ascii_lower(std::string(name));
    static constexpr std::array<std::string_view, 6> kPlain = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    if (std::find(kPlain.begin(), kPlain.end(), lower) != kPlain.end()) return true;
    // COM1 … COM9 and LPT1 … LPT9 (the superscript digits as well).
    for (const std::string_view port : {"com", "lpt"}) {
        if (!lower.starts_with(port)) continue;
        // The rest must be exactly one digit: "com1" matches, "com0" and "com10" do not. A
        // superscript digit takes two bytes in UTF-8, so it is compared as a string.
        const std::string_view digit = std::string_view(lower).substr(3);
        if ((digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
            digit == "\xC2\xB3") {
            return true;
        }
    }
    return false;
}

std::optional<std::string> windows_folder_problem(std::string_view text) {
    // The verbatim prefix is read as written; after it the drive as usual.
    if (text.starts_with("\\\\?\\")) text.remove_prefix(4);
    const bool drive = text.size() >= 2 && is_ascii_alpha(text[0]) && text[1] == ':';
    // The search starts behind the drive's own colon: "C:\a" passes and "C:\a:b" is refused.
    // Without a drive, a colon at any position is refused.
    if (text.find(':', drive ? 2 : 0) != std::string_view::npos) {
        return "its path holds a colon other than the drive's, which names a stream of a file";
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !is_separator(text[end], PathRules::Windows)) ++end;
        const std::string_view name = text.substr(start, end - start);
        // Doubled or trailing separators give empty names, and "." and ".." end in a dot but are
        // ordinary path steps. In "C:\logs\nul.txt" the piece at 0 is the drive and is skipped,
        // "logs" passes and "nul.txt" is refused as a device.
        if (!name.empty() && name != "." && name != ".." && !(drive && start == 0)) {
            if (name.back() == '.' || name.back() == ' ') {
                return "the name \"" + std::string(name) + "\" ends in a dot or a blank, which the system drops";
            }
            if (names_a_device(name)) return "the name \"" + std::string(name) + "\" is a device, not a folder";
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool path_holds_nul(const std::filesystem::path& path) {
    // Searches the path in its native encoding, without a conversion; the NUL is built from
    // value_type because that is wchar_t on Windows and char on Linux.
    return path.native().find(std::filesystem::path::value_type(0)) != std::filesystem::path::string_type::npos;
}

std::optional<std::string> command_text_problem(const ProcessCommand& command) {
    const auto refused = [](const std::string& part) { return part + " " + std::string(kNulRefusal); };
    if (path_holds_nul(command.program)) return refused("the program's path");
    for (const auto& arg : command.args) {
        if (holds_nul(arg)) return refused("an argument");
    }
    for (const auto& arg : command.raw_args) {
        if (holds_nul(arg)) return refused("an argument");
    }
    if (command.working_dir && path_holds_nul(*command.working_dir)) return refused("the working folder");
    for (const auto& [name, value] : command.env) {
        // Cuts the name at its own NUL, so the message does not carry the character it complains
        // about.
        if (holds_nul(name) || holds_nul(value)) return refused("the environment variable " + name.substr(0, name.find('\0')));
    }
    return std::nullopt;
}

std::optional<std::string> folder_path_problem(std::string_view text, PathRules rules) {
    if (holds_nul(text)) return "its path " + std::string(kNulRefusal);
    if (rules == PathRules::Windows) return windows_folder_problem(text);
    return std::nullopt;
}

}  // namespace quorvel::platform
