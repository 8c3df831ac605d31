#include "downloads/download_names.hpp"

#include <chrono>
#include <ctime>

#include "platform/path_text.hpp"
#include "platform/user_characters.hpp"

namespace quorvel::downloads {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::size_t character_length(std::size_t bytes, platform::NameUnit unit) {
    if (unit == platform::NameUnit::Utf8Bytes) return bytes;
    return bytes == 4 ? 2 : 1;  // beyond the BMP a character is a surrogate pair
}

// The longest start of `text` whose length is at most `most`, ending where a
// character as a reader sees it ends: a letter keeps all its marks. Only
// when not even the first such character fits is it cut between its code
// points.
std::string cut_to(const std::string& text, std::size_t most, platform::NameUnit unit) {
    std::size_t length = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = at + platform::user_character_size(text, at);
        const std::size_t next = length + name_length(std::string_view(text).substr(at, end - at), unit);
        if (next > most) break;
        length = next;
        at = end;
    }
    if (at > 0) return text.substr(0, at);
    while (at < text.size()) {
        const std::size_t size = platform::code_point_at(text, at).size;
        const std::size_t next = length + character_length(size, unit);
        if (next > most) break;
        length = next;
        at += size;
    }
    return text.substr(0, at);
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

std::size_t name_length(std::string_view name, platform::NameUnit unit) {
    std::size_t length = 0;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t size = platform::code_point_at(name, at).size;
        length += character_length(size, unit);
        at += size;
    }
    return length;
}

std::string without_control_characters(std::string_view name) {
    std::string out;
    bool in_run = false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            if (!in_run) out += ' ';
            in_run = true;
        } else {
            out += c;
            in_run = false;
        }
    }
    return out;
}

std::string fitted_name(const std::string& stem, const std::string& suffix,
                        const std::optional<std::string>& extension, platform::FileNameLimit limit) {
    const std::string tail = extension ? suffix + "." + *extension : suffix;
    if (name_length(stem, limit.unit) + name_length(tail, limit.unit) <= limit.most) return stem + tail;
    const std::size_t tail_length = name_length(tail, limit.unit);
    // Room for at least one character of the stem (two units: it may be a pair).
    if (!stem.empty() && tail_length + 2 <= limit.most) {
        const std::string cut = cut_to(stem, limit.most - tail_length, limit.unit);
        if (!cut.empty()) return cut + tail;
    }
    if (!extension) return cut_to(stem + suffix, limit.most, limit.unit);
    return fitted_name(stem + "." + *extension, suffix, std::nullopt, limit);
}

platform::FileNameLimit leaving_room_for(platform::FileNameLimit limit, std::string_view part_suffix) {
    const std::size_t room = name_length(part_suffix, limit.unit);
    // A name keeps at least one character (two units: it may be a pair).
    limit.most = room + 2 <= limit.most ? limit.most - room : 2;
    return limit;
}

bool is_nameless(std::string_view name) {
    for (const char c : name) {
        if (c != '.' && !is_blank(c)) return false;
    }
    return true;
}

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

std::optional<std::filesystem::path> choose_download_path(const std::filesystem::path& folder,
                                           const std::filesystem::path& proposed,
                                           const std::function<bool(const std::filesystem::path&)>& taken,
                                           platform::FileNameLimit limit) {
    // The name as text: what the system cannot show as Unicode becomes U+FFFD.
    NameParts parts = split_file_name(without_control_characters(platform::path_text(proposed.filename())));
    std::string stem = base_stem(parts.stem);
    // Asked of the name as it would be saved: ". (2)" says nothing once the
    // web view's copy number is off, and a cut could leave only dots.
    if (is_nameless(fitted_name(stem, "", parts.extension, limit))) {
        stem = "quorvel-download";
        parts.extension.reset();
    }
    const auto in_folder = [&](const std::string& suffix) {
        return folder / platform::path_from_utf8(fitted_name(stem, suffix, parts.extension, limit));
    };
    const auto target = in_folder("");
    if (!taken(target)) return target;
    for (int copy = 2; copy <= kMostCopyNumber; ++copy) {
        const auto candidate = in_folder(" (" + std::to_string(copy) + ")");
        if (!taken(candidate)) return candidate;
    }
    // Every numbered name is in use: never write over one, take the time.
    const std::string tag = time_tag();
    for (int extra = 1; extra <= kMostCopyNumber; ++extra) {
        const std::string suffix = extra == 1 ? tag : tag + "-" + std::to_string(extra);
        const auto candidate = in_folder(" (" + suffix + ")");
        if (!taken(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace quorvel::downloads
