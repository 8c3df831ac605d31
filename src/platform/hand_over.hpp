#pragma once
// What a second copy hands to the running one, and how it travels: one line
// of JSON on the single-instance channel.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform {

struct HandOver {
    std::vector<std::string> args;
    std::string working_dir;
};

// The message line, ending in a line feed. Bytes that are not UTF-8 travel
// as U+FFFD.
std::string hand_over_line(const HandOver& hand_over);

// The hand-over in a received line, or nothing when the line is not exactly
// an object with "args" (a list of texts) and "cwd" (a text). Whatever sent
// it may be any local program: a malformed line is dropped, never thrown on.
std::optional<HandOver> parse_hand_over(std::string_view line);

// Longest message the running copy reads.
inline constexpr std::size_t kHandOverLimit = 1 << 20;
// How long the running copy waits for one client's message; an idle client
// must not keep later copies from being served.
inline constexpr std::chrono::milliseconds kHandOverReadTime{1000};
// How long the running copy's receiver may take with a hand-over before the
// new copy is answered anyway.
inline constexpr std::chrono::milliseconds kHandOverHandleTime{3000};
// How long a new copy waits in all for the running copy to take its
// hand-over: room for one idle client ahead of it and for the handling.
inline constexpr std::chrono::milliseconds kHandOverAnswerTime{6000};

}  // namespace quorvel::platform
