/*
 * Parses text from /proc that the caller has already read: the TCP table, descriptor link targets
 * and process stat lines. It does no I/O itself. An inode from the table can be matched with one
 * from a link target to find which process holds a listening port. Rows and fields that don't
 * parse are skipped or answered with none.
 */
#include "platform/posix/proc_net_tcp.hpp"

#include <charconv>

namespace quorvel::platform::posix {
namespace {

// Runs of blanks count as one separator, so no field is empty. The views point into `line`.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// Accepts the text only if all of it is a number that fits `T`: "12x", an empty text and, for 16
// bits, 10000 in hex all give none.
template <class T>
std::optional<T> number(std::string_view text, int base) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::vector<std::uint64_t> listening_inodes(std::string_view text, std::uint16_t port) {
    constexpr std::string_view listen_state = "0A";
    std::vector<std::uint64_t> inodes;
    bool header = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a newline `end` is npos, which takes the whole remainder as the last line.
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (header) {  // the first line names the columns
            header = false;
            continue;
        }
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        const auto fields = fields_of(line);
        // The state is a hex code compared as text; ten fields are needed to reach the inode at
        // index 9.
        if (fields.size() < 10 || fields[3] != listen_state) continue;
        const std::size_t colon = fields[1].rfind(':');
        if (colon == std::string_view::npos) continue;
        // The port is hexadecimal and follows the last colon: `0100007F:1F90` gives 8080. The
        // inode is decimal.
        const auto local_port = number<std::uint16_t>(fields[1].substr(colon + 1), 16);
        const auto inode = number<std::uint64_t>(fields[9], 10);
        if (local_port && inode && *local_port == port) inodes.push_back(*inode);
    }
    return inodes;
}

std::optional<std::uint64_t> socket_inode(std::string_view target) {
    constexpr std::string_view prefix = "socket:[";
    if (!target.starts_with(prefix) || !target.ends_with("]")) return std::nullopt;
    // For `socket:[12345]`, 14 characters with an 8-character prefix, this takes the 5 digits
    // between the brackets.
    return number<std::uint64_t>(target.substr(prefix.size(), target.size() - prefix.size() - 1), 10);
}

std::optional<std::uint32_t> parent_pid_from_stat(std::string_view stat) {
    // The last parenthesis ends the command name even if the name holds some itself: `42 (a) b) S
    // 7` leaves `S 7`, and field 1 is the parent, 7.
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    const auto fields = fields_of(stat.substr(close + 1));
    if (fields.size() < 2) return std::nullopt;
    return number<std::uint32_t>(fields[1], 10);
}

}  // namespace quorvel::platform::posix
