#include "downloads/download_names.hpp"

#include <chrono>
#include <ctime>

namespace quorvel::downloads {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string with_extension(const std::string& stem, const std::optional<std::string>& extension) {
    return extension ? stem + "." + *extension : stem;
}

std::string time_tag() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // Only the event-loop thread names downloads, so the shared result of
    // localtime is safe here.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", std::localtime(&now));
    return text;
}

}  // namespace

NameParts split_file_name(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string base_stem(const std::string& stem) {
    std::string trimmed = stem;
    while (!trimmed.empty() && is_blank(trimmed.back())) trimmed.pop_back();
    if (trimmed.empty() || trimmed.back() != ')') return stem;
    const auto open = trimmed.rfind(" (");
    if (open == std::string::npos) return stem;
    const std::string digits = trimmed.substr(open + 2, trimmed.size() - open - 3);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return stem;
    const std::string before = trimmed.substr(0, open);
    bool has_text = false;
    for (char c : before) has_text = has_text || !is_blank(c);
    return has_text ? before : stem;
}

std::filesystem::path choose_download_path(const std::filesystem::path& folder,
                                           const std::filesystem::path& proposed,
                                           const std::function<bool(const std::filesystem::path&)>& taken) {
    const std::filesystem::path name = proposed.filename();
    std::string text = name.string();
    if (text.empty() || text == "." || text == "..") text = "quorvel-download";
    const NameParts parts = split_file_name(text);
    const std::string stem = base_stem(parts.stem);
    const auto target = folder / with_extension(stem, parts.extension);
    if (!taken(target)) return target;
    for (int copy = 2; copy <= 999; ++copy) {
        const auto candidate = folder / with_extension(stem + " (" + std::to_string(copy) + ")", parts.extension);
        if (!taken(candidate)) return candidate;
    }
    // Every numbered name is in use: never write over one, take the time.
    const std::string tag = time_tag();
    for (int extra = 1;; ++extra) {
        const std::string suffix = extra == 1 ? tag : tag + "-" + std::to_string(extra);
        const auto candidate = folder / with_extension(stem + " (" + suffix + ")", parts.extension);
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace quorvel::downloads
