/*
 * Works out the folders the shell uses and does small best-effort writes in them. The candidate
 * list builds on shell_data_dir and uses same_folder_text to drop neighbours with equal text.
 * Failures to resolve or write a folder lead to a fallback, an empty result or silence, so callers
 * need no error handling for them. Nothing is remembered between calls.
 */
#include "backend/shell_folders.hpp"

#include <system_error>
#include <variant>

#include "platform/executable_folder.hpp"
#include "platform/files.hpp"
#include "platform/path_text.hpp"
#include "platform/plain_text.hpp"
#include "platform/read_file.hpp"
#include "platform/removal.hpp"

namespace quorvel::backend {
namespace {

bool is_drive(const std::string& part) {
    return part.size() == 2 && part[1] == ':' && platform::is_ascii_alpha(part[0]);
}

}  // namespace

std::filesystem::path shell_data_dir(const framework::PathResolver& paths) {
    auto data = paths.app_data_dir();
    if (auto* folder = std::get_if<std::filesystem::path>(&data)) return *folder;
    std::error_code error;
    auto current = std::filesystem::current_path(error);
    if (!error) return current;
    return ".";
}

bool same_folder_text(const std::filesystem::path& a, const std::filesystem::path& b) {
    auto left = a.begin();
    auto right = b.begin();
    for (bool first = true; left != a.end() && right != b.end(); ++left, ++right, first = false) {
        const std::string x = platform::path_text(*left);
        const std::string y = platform::path_text(*right);
        if (x == y) continue;
        // Only the first component may differ in case, and only as a drive: `C:\App` equals
        // `c:\App` but not `C:\app`.
        if (first && is_drive(x) && is_drive(y) && platform::ascii_lower(x[0]) == platform::ascii_lower(y[0])) continue;
        return false;
    }
    // Both paths must be used up, or `C:\App` would equal its own subfolder `C:\App\bin`.
    return left == a.end() && right == b.end();
}

std::vector<std::filesystem::path> install_dir_candidates(const framework::PathResolver& paths) {
    std::vector<std::filesystem::path> all;
    if (auto folder = platform::executable_folder()) all.push_back(std::move(*folder));
    auto resource = paths.resource_dir();
    if (auto* folder = std::get_if<std::filesystem::path>(&resource)) all.push_back(std::move(*folder));
    all.push_back(shell_data_dir(paths));
    std::vector<std::filesystem::path> candidates;
    for (auto& folder : all) {
        // Compares with the last kept folder only, so a sequence A, B, A keeps all three.
        if (!candidates.empty() && same_folder_text(candidates.back(), folder)) continue;
        candidates.push_back(std::move(folder));
    }
    return candidates;
}

void append_shell_log(const std::filesystem::path& folder, std::string_view line) {
    // Text and line feed go out in one append, because the backend's standard error shares the
    // file and could otherwise land between them.
    std::string bytes(line);
    bytes += '\n';
    (void)platform::append_to_file(folder / shell_log_name, bytes);
}

std::optional<std::filesystem::path> writable_scratch_dir(const std::filesystem::path& base) {
    auto dir = base / scratch_dir_name;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir, error)) return std::nullopt;
    const auto probe = dir / scratch_probe_name;
    // Only a real write shows that the folder accepts files; a value returned here is the failure.
    if (platform::write_whole_file(probe, "writable")) return std::nullopt;
    (void)platform::remove_own_entry(probe);
    return dir;
}

std::optional<std::string> strip_verbatim_prefix_text(std::string_view text) {
    constexpr std::string_view unc = "\\\\?\\UNC\\";
    constexpr std::string_view verbatim = "\\\\?\\";
    constexpr std::size_t longest_classic = 239;
    // Must be tested before the shorter prefix, which also matches it: `\\?\UNC\server\share`
    // becomes `\\server\share`, whereas the other branch would leave `UNC\server\share`.
    if (text.starts_with(unc)) return "\\\\" + std::string(text.substr(unc.size()));
    if (text.starts_with(verbatim)) {
        const auto rest = text.substr(verbatim.size());
        // Counts characters, not UTF-8 bytes, so an "ä" counts once. A rest of 239 is stripped;
        // one of 240 keeps its prefix.
        if (platform::utf8_scalar_count(rest) <= longest_classic) return std::string(rest);
    }
    return std::nullopt;
}

std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path) {
    if (auto stripped = strip_verbatim_prefix_text(platform::path_text(path))) {
        return platform::path_from_utf8(*stripped);
    }
    return path;
}

}  // namespace quorvel::backend
