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

// Longest message the running copy reads.
inline constexpr std::size_t kHandOverLimit = 1 << 20;

// The message line, ending in a line feed, at most `limit` bytes with it:
// the running copy only brings its window forward, so a hand-over that would
// not fit goes without the arguments from the first one that does not fit
// on (and without the folder when even that does not fit). Bytes that are
// not UTF-8 travel as U+FFFD.
std::string hand_over_line(const HandOver& hand_over, std::size_t limit = kHandOverLimit);

// The hand-over in a received line, or nothing when the line is not exactly
// an object with "args" (a list of texts) and "cwd" (a text). Whatever sent
// it may be any local program: a malformed line is dropped, never thrown on.
std::optional<HandOver> parse_hand_over(std::string_view line);

// The running copy's first line on every connection, before it reads
// anything: who it is. A new copy tells its arguments only to a process
// that greets with the application identifier both share, so a copy of the
// program at another path, or of another version, is recognised as one,
// and a process that only listens where a copy would, or speaks something
// else, is not.
std::string greeting_line(std::string_view identifier);

// The running copy's answers, each on a line: it took the hand-over, or it
// could not (a line too long or malformed). Either way a copy is running,
// and the new copy ends.
inline constexpr std::string_view kHandOverTaken = "ok";
inline constexpr std::string_view kHandOverRefused = "refused";
// How long the running copy waits for a client that sends nothing: an idle
// one is dropped. Clients are served side by side, so neither holds up a
// later copy.
inline constexpr std::chrono::milliseconds kHandOverIdleTime{1000};
// The most a client may take to send its line: a copy writes it at once, so
// a trickle of bytes keeps a place only this long, and a later copy waiting
// for a place gets one well within its own patience.
inline constexpr std::chrono::milliseconds kHandOverLineTime{2500};
// How many clients the running copy serves at once; a further one waits
// until a place is free, at most a line's time.
inline constexpr std::size_t kHandOverClients = 128;
// How long the running copy's receiver may take with a hand-over before the
// new copy is answered anyway.
inline constexpr std::chrono::milliseconds kHandOverHandleTime{3000};
// How long a new copy waits without progress for the running copy: to take
// the next part of its line, and then for the answer (the receiver's time
// and some room).
inline constexpr std::chrono::milliseconds kHandOverAnswerTime{6000};
// How long a new copy waits for another copy that holds the key to say
// where it can be reached (it does so right after taking the key), and how
// often it looks meanwhile. Past that, the holder counts as unreachable.
inline constexpr std::chrono::milliseconds kHolderAddressWait{5000};
inline constexpr std::chrono::milliseconds kHolderAddressPoll{20};

}  // namespace quorvel::platform
