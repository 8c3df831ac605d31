#pragma once
#include <string>
#include <string_view>

namespace quorvel::platform {

// The suffix the system gives program files: ".exe" on Windows, none on Linux.
// Every program name the shell looks for or recognises is built from it.
std::string_view executable_suffix();

// The target name a bundler appends to a program's stem, as in
// "backend_api-x86_64-pc-windows-msvc.exe" on Windows.
std::string_view target_triple();

// `stem` followed by the executable suffix ("backend_api" -> "backend_api.exe").
inline std::string program_file_name(std::string_view stem) {
    return std::string(stem) + std::string(executable_suffix());
}

}  // namespace quorvel::platform
