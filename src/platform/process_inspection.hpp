#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace quorvel::platform {

// Why a process could not be inspected: the system's error code, and how the
// code is named in user-facing text ("win32 error 5", "os error 13").
struct InspectFailure {
    std::uint32_t code = 0;
    std::string code_label;
};

// The image path of process `pid` as the system reports it, as UTF-8 text
// (ill-formed parts replaced by U+FFFD), or why it could not be read. On
// Linux a program file replaced while the process runs is reported by the
// path it was started from, without the system's deleted mark.
std::variant<std::string, InspectFailure> process_image_path(std::uint32_t pid);

// Whether process `pid` acts as the user this process acts as (this process
// does). A process that cannot be read does not.
bool runs_as_this_user(std::uint32_t pid);

// Whether process `pid` runs this program's own file as this user (this
// process does). Anything that cannot be read counts as another program.
bool is_this_program(std::uint32_t pid);

// Ends process `pid` and all its descendants by force and returns when that
// is done. Failures are ignored. Ids that cannot name one process (0, and on
// Linux ids above the signed range, which would address process groups) are
// left alone.
void kill_process_tree(std::uint32_t pid);

}  // namespace quorvel::platform
