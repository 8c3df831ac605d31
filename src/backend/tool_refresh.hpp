#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "framework/path_resolver.hpp"

namespace quorvel::backend {

// A tool program the backend runs, kept in `folder` of the shell data folder.
struct RuntimeTool {
    std::string_view folder;
    std::string file;  // carries the platform's executable suffix
    // Whether the copy must also have the source's size to count as current.
    bool compare_size = true;
};

// The five tools, in the order they are handled.
std::vector<RuntimeTool> runtime_tools();

// Where the tools are looked for, in order: the resource folder, the
// executable's folder and its `_up_`. Nothing is tested or dropped as a
// duplicate. The folder the program was started from is never searched: what
// lies there is anyone's choice, and the copies go first on the backend's PATH.
std::vector<std::filesystem::path> tool_source_roots(const framework::PathResolver& paths);

// Copies every tool whose copy in `data` is missing, empty or stale from the
// first of `roots` that holds it, logging each copy and each failure to the
// shell log in `data`. Returns how many tools were copied.
unsigned refresh_runtime_tools_from(const std::vector<std::filesystem::path>& roots, const std::filesystem::path& data);

// The same with the roots of `tool_source_roots`.
unsigned refresh_runtime_tools(const framework::PathResolver& paths, const std::filesystem::path& data);

}  // namespace quorvel::backend
