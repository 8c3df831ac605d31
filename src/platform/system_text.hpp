#pragma once
// Texts the shell hands to the system: file paths, addresses, command lines
// and environment values. The system reads each as a C string, so a NUL
// inside ends it early and the system acts on a shorter text than the one
// that was checked and answered for.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace quorvel::platform {

bool holds_nul(std::string_view text);
bool path_holds_nul(const std::filesystem::path& path);

// Why such a text is refused.
inline constexpr std::string_view kNulRefusal = "holds a NUL character, which the system would read as its end";

// The part of a command the system would read as something shorter, or none.
std::optional<std::string> command_text_problem(const ProcessCommand& command);

// How the system reads a path.
enum class PathRules { Posix, Windows };
PathRules native_path_rules();

// Why the system would reach another folder than `text` names, or none: a
// NUL anywhere; with Windows rules also a name that ends in a dot or a blank
// (the system drops them), a name that is a device (CON, NUL, COM1 …, with
// any extension), and a colon other than the drive's (a file's stream).
std::optional<std::string> folder_path_problem(std::string_view text, PathRules rules = native_path_rules());

}  // namespace quorvel::platform
