#pragma once
#include <filesystem>
#include <optional>

namespace quorvel::platform {

// The folder of the running program's file exactly as the system reports it
// for this process (Windows: GetModuleFileNameW, normally without the `\\?\`
// form; Linux: /proc/self/exe). None when that path cannot be read or has no
// parent. Unlike the resource folder it is not made canonical.
std::optional<std::filesystem::path> executable_folder();

}  // namespace quorvel::platform
