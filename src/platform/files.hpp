#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform {

// Every file the shell opens comes from outside its control: the data
// folder, the folder beside the program, a path the page or the backend
// names. Each is opened without waiting and taken only when it is a regular
// file (links to one are followed): a FIFO or a device in a file's place is
// refused at once with this text.
inline constexpr std::string_view kNotARegularFile = "not a regular file";

// Appends `bytes` at the current end of `file`, creating the file (never its
// folder) when missing. The handle is opened for this call only, shared with
// other writers and not inherited by child processes. False on any failure.
bool append_to_file(const std::filesystem::path& file, std::string_view bytes);

// Copies `from` to `to`, overwriting `to`; contents, permissions and the
// last-write time come from the source. A link at `to` is replaced, not
// written through. The system's error text on failure.
std::optional<std::string> copy_file_keeping_time(const std::filesystem::path& from,
                                                  const std::filesystem::path& to);

// Moves `from` onto `to` in one step, replacing an existing file.
std::optional<std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quorvel::platform
