#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/path_resolver.hpp"

namespace quorvel::backend {

// The shell data folder: the roaming application-data folder joined with the
// application identifier; else the current folder; else ".". Neither tested
// nor created here.
std::filesystem::path shell_data_dir(const framework::PathResolver& paths);

// The folders the shell may run from, in order: the executable's folder as
// the system reports it, the resource folder, the shell data folder; an entry
// equal to the one before it is dropped. Port clearing recognises the shell's
// own backends by them.
std::vector<std::filesystem::path> install_dir_candidates(const framework::PathResolver& paths);

// Whether two folders are the same path text, component by component; only
// the case of a drive letter does not count.
bool same_folder_text(const std::filesystem::path& a, const std::filesystem::path& b);

// The file the shell's diagnostic lines and the backend's standard error share.
inline constexpr std::string_view shell_log_name = "backend-stderr.log";

// Appends `line` and one LF to the shell log in `folder`. The file is opened
// for this line only and created when missing; the folder is never created.
// Every failure is ignored.
void append_shell_log(const std::filesystem::path& folder, std::string_view line);

inline constexpr std::string_view scratch_dir_name = "quorvel-temp";
inline constexpr std::string_view scratch_probe_name = ".quorvel-write-test";

// `base`/quorvel-temp, created with its missing parents and proven writable
// by writing and deleting a probe file; none when either fails. A link at
// that name that leads to a folder is used as it is (the launch never
// empties it); a link at the probe's name is replaced, not written through.
std::optional<std::filesystem::path> writable_scratch_dir(const std::filesystem::path& base);

// Windows path text without its extended-length prefix: `\\?\UNC\` becomes
// `\\`; a plain `\\?\` is removed when at most 239 characters follow it.
// None when the text stays as it is.
std::optional<std::string> strip_verbatim_prefix_text(std::string_view text);

// The path for a child's environment: ill-formed parts become U+FFFD when
// the prefix is stripped; otherwise the path is returned unchanged.
std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path);

}  // namespace quorvel::backend
