/*
 * Keeps the tool programs in the data folder in step with those in the source roots. For each tool
 * the first root with a non-empty file supplies the source, which is compared with the existing
 * copy and copied over through a temporary when that copy is not current. A tool that is not found
 * or fails to copy is passed over, so it does not hold up the rest. The comparison depends on
 * copies keeping their source's write time.
 */
#include "backend/tool_refresh.hpp"

#include <optional>
#include <system_error>
#include <variant>

#include "backend/shell_folders.hpp"
#include "platform/executable_folder.hpp"
#include "platform/files.hpp"
#include "platform/path_text.hpp"
#include "platform/program_names.hpp"
#include "platform/removal.hpp"
#include "platform/system_error.hpp"

namespace quorvel::backend {
namespace {

struct FileInfo {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
};

// Size and last-write time, links followed; none for anything that is not a
// readable file.
std::optional<FileInfo> file_info(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return FileInfo{size, written};
}

// Equal times count as current, because a copy carries its source's time and would otherwise be
// made again on each run. A newer target of another size stays when compare_size is false and is
// replaced when it is true. An empty target is never current.
bool is_current(const FileInfo& source, const std::optional<FileInfo>& target, bool compare_size) {
    return target && target->size > 0 && source.written <= target->written &&
           (!compare_size || source.size == target->size);
}

// Copies through a temporary beside the target so a half-written copy never
// takes the target's place. The error text on failure.
std::optional<std::string> copy_tool(const std::filesystem::path& source, const std::filesystem::path& target) {
    const auto parent = target.parent_path();
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) {
        return "could not create " + platform::path_text(parent) + ": " + platform::system_error_text(error.value());
    }
    // Lies in the target's own folder, so the final replace does not have to cross volumes.
    const auto temp = parent / platform::path_from_utf8(platform::path_text(target.filename()) + ".copying");
    // Both calls return a value on failure, so the replace runs only after a complete copy. If
    // either fails, the temporary is removed and the error text is passed up.
    auto failure = platform::copy_file_keeping_time(source, temp);
    if (!failure) failure = platform::replace_file(temp, target);
    if (!failure) return std::nullopt;
    (void)platform::remove_own_entry(temp);
    return "copying " + platform::path_text(source) + " to " + platform::path_text(target) + " failed: " + *failure;
}

}  // namespace

std::vector<RuntimeTool> runtime_tools() {
    const auto name = [](std::string_view stem) { return platform::program_file_name(stem); };
    // Only yt-dlp is judged without its size, so a copy newer than the source is left in place
    // even when the sizes differ.
    return {
        {"ffmpeg", name("ffmpeg"), true}, {"ffmpeg", name("ffprobe"), true}, {"bin", name("deno"), true},
        {"bin", name("yt-dlp"), false},   {"bin", name("zstd"), true},
    };
}

std::vector<std::filesystem::path> tool_source_roots(const framework::PathResolver& paths) {
    std::vector<std::filesystem::path> roots;
    auto resource = paths.resource_dir();
    if (auto* folder = std::get_if<std::filesystem::path>(&resource)) roots.push_back(*folder);
    if (auto folder = platform::executable_folder()) {
        roots.push_back(*folder);
        roots.push_back(*folder / "_up_");
    }
    return roots;
}

unsigned refresh_runtime_tools_from(const std::vector<std::filesystem::path>& roots, const std::filesystem::path& data) {
    unsigned copied = 0;
    for (const auto& tool : runtime_tools()) {
        std::optional<std::filesystem::path> source;
        for (const auto& root : roots) {
            auto candidate = root / tool.folder / tool.file;
            // An empty file does not end the search; the next root is tried. The first usable file
            // wins, even if a later root holds a newer one.
            if (auto info = file_info(candidate); info && info->size > 0) {
                source = std::move(candidate);
                break;
            }
        }
        if (!source) continue;
        const auto target = data / tool.folder / tool.file;
        // The details read during the search are gone by now, so they are read again; a source
        // that has vanished since then skips the tool.
        const auto source_info = file_info(*source);
        if (!source_info) continue;
        if (is_current(*source_info, file_info(target), tool.compare_size)) continue;
        // A failure is logged and not counted, and the loop goes on with the next tool.
        if (auto failure = copy_tool(*source, target)) {
            append_shell_log(data, "[shell] runtime: " + *failure);
            continue;
        }
        append_shell_log(data, "[shell] runtime: refreshed " + std::string(tool.folder) + "/" + tool.file + " from " +
                                   platform::path_text(*source));
        ++copied;
    }
    return copied;
}

unsigned refresh_runtime_tools(const framework::PathResolver& paths, const std::filesystem::path& data) {
    return refresh_runtime_tools_from(tool_source_roots(paths), data);
}

}  // namespace quorvel::backend
