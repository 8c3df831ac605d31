#include "platform/file_manager.hpp"

#include "platform/path_text.hpp"
#include "platform/process.hpp"

namespace quorvel::platform {

std::optional<std::string> reveal_in_file_manager(const std::filesystem::path& file) {
    ProcessCommand command;
    command.program = "explorer";
    // explorer reads its own command line: the switch and the quoted path
    // must reach it as written, not quoted again.
    command.raw_args = {"/select,\"" + path_text(file) + "\""};
    command.stdout_target = StreamTarget::null_device();
    command.stderr_target = StreamTarget::null_device();
    auto started = ChildProcess::spawn(command);
    if (auto* error = std::get_if<std::string>(&started)) return *error;
    return std::nullopt;  // not waited for; dropping the child closes its handles
}

}  // namespace quorvel::platform
