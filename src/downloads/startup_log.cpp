#include "downloads/startup_log.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/os_name.hpp"
#include "platform/path_text.hpp"
#include "platform/plain_text.hpp"
#include "platform/read_file.hpp"

namespace quorvel::downloads {
namespace {

constexpr std::string_view kRedacted = "\xC2\xAB" "redacted" "\xC2\xBB";

// The documented beginnings of common credentials, in the order they are
// tried. Entries ending in a blank are compared without letter case.
constexpr std::array<std::string_view, 11> kTokenPrefixes = {
    "AIza",     // Google API keys
    "Bearer ",  //
    "bearer ",  //
    "gsk_",     // Groq API keys
    "ghp_",     // GitHub personal access tokens
    "gho_",     // GitHub OAuth access tokens
    "ghs_",     // GitHub server-to-server tokens
    "ghu_",     // GitHub user-to-server tokens
    "hf_",      // Hugging Face access tokens
    "sk-",      // OpenAI secret keys
    "xai-",     // xAI API keys
};

constexpr std::array<std::string_view, 8> kSecretKeys = {"api_key",    "api-key",    "access_key", "secret_key",
                                                         "auth_token", "token",      "password",   "authorization"};

bool is_token_char(char c) { return platform::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (platform::ascii_lower(a[i]) != platform::ascii_lower(b[i])) return false;
    }
    return true;
}

bool prefix_matches(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    const auto part = text.substr(at, prefix.size());
    return prefix.back() == ' ' ? equals_ignoring_case(part, prefix) : part == prefix;
}

// The first pass in one walk. Going on after a replacement gives what
// starting over on the new line would: no prefix reaches from the text before
// it into the replaced part (a token start follows a character that is no
// token character, and only the Bearer entries hold one, at their end), and
// the text after it begins with a character at which no prefix begins.
std::string replace_prefixed_tokens(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::size_t copied = 0;  // line[copied, at) still to be copied
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (at > 0 && is_token_char(line[at - 1])) continue;
        for (const auto prefix : kTokenPrefixes) {
            if (!prefix_matches(line, at, prefix)) continue;
            std::size_t end = at + prefix.size();
            while (end < line.size() && is_token_char(line[end])) ++end;
            if (end - at - prefix.size() > 3) {
                const std::string_view matched = line.substr(at, prefix.size());
                out.append(line.substr(copied, at - copied));
                if (matched == "Bearer " || matched == "bearer ") out.append(matched);
                out.append(kRedacted);
                copied = end;
            }
            at = end - 1;  // go on after the run
            break;
        }
    }
    out.append(line.substr(copied));
    return out;
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

// The end of a key's match (just after its ":" or "="), or npos.
std::size_t key_match_end(std::string_view text, std::size_t start, std::string_view key) {
    if (text.size() - start < key.size() || !equals_ignoring_case(text.substr(start, key.size()), key)) {
        return std::string_view::npos;
    }
    std::size_t at = start + key.size();
    if (at < text.size() && is_quote(text[at])) ++at;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at < text.size() && (text[at] == ':' || text[at] == '=')) return at + 1;
    return std::string_view::npos;
}

}  // namespace

std::string redact_key_values(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = is_quote(text[i]) ? i + 1 : i;
        std::size_t after = std::string_view::npos;
        for (const auto key : kSecretKeys) {
            if (start >= text.size()) break;
            after = key_match_end(text, start, key);
            if (after != std::string_view::npos) break;
        }
        if (after == std::string_view::npos) {
            out += text[i++];
            continue;
        }
        std::size_t value = after;
        while (value < text.size() && (text[value] == ' ' || text[value] == '\t' || is_quote(text[value]))) ++value;
        std::size_t end = value;
        while (end < text.size() && std::strchr("\t\n\r '\",}", text[end]) == nullptr) ++end;
        out.append(text.substr(i, value - i));
        const auto found = text.substr(value, end - value);
        if (found.size() < 6 || (found.size() == 6 && equals_ignoring_case(found, "bearer"))) out.append(found);
        else out.append(kRedacted);
        i = end;
    }
    return out;
}

std::string redact_log_line(std::string_view line) { return redact_key_values(replace_prefixed_tokens(line)); }

std::vector<std::string_view> split_keeping_line_feeds(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

namespace {

void append_redacted_lines(std::string& report, std::string_view bytes) {
    const std::string text = platform::utf8_lossy(bytes);
    for (const auto line : split_keeping_line_feeds(text)) report += redact_log_line(line);
}

}  // namespace

std::string build_startup_report(const std::filesystem::path& app_dir, std::string_view version, std::string_view os) {
    std::string report = "Quorvel startup logs\n";
    report += "version: " + std::string(version) + "\n";
    report += "os: " + std::string(os) + "\n";
    report += "app_dir: " + app_dir.string() + "\n\n";
    for (const char* name : {"error.log", "backend-stderr.log"}) {
        report += "===== " + std::string(name) + " =====\n";
        auto read = platform::read_file_ends(app_dir / name, kReportLogHead, kReportLogTail);
        if (const auto* error = std::get_if<std::string>(&read)) {
            report += "(unavailable: " + *error + ")\n\n";
            continue;
        }
        const auto& ends = std::get<platform::FileEnds>(read);
        if (ends.left_out == 0) {
            append_redacted_lines(report, ends.start);
        } else {
            // Whole lines on both sides of what is left out.
            std::string_view start = ends.start;
            if (const auto feed = start.rfind('\n'); feed != std::string_view::npos) start = start.substr(0, feed + 1);
            std::string_view end = ends.end;
            if (const auto feed = end.find('\n'); feed != std::string_view::npos && feed + 1 < end.size()) {
                end.remove_prefix(feed + 1);
            }
            const std::uint64_t left_out =
                ends.left_out + (ends.start.size() - start.size()) + (ends.end.size() - end.size());
            append_redacted_lines(report, start);
            if (!start.empty() && !start.ends_with('\n')) report += '\n';
            report += "----- " + std::to_string(left_out) + " bytes left out here -----\n";
            append_redacted_lines(report, end);
        }
        report += "\n\n";
    }
    return report;
}

TextOutcome scrape_startup_logs(const framework::AppHandle& app) {
    const auto app_dir = app.path().app_data_dir();
    if (const auto* error = std::get_if<std::string>(&app_dir)) {
        return {false, "cannot resolve the app data directory: " + *error};
    }
    const std::string report = build_startup_report(std::get<std::filesystem::path>(app_dir),
                                                    app.context().config.identity.version, platform::os_name());
    const auto desktop = app.path().desktop_dir();
    if (const auto* error = std::get_if<std::string>(&desktop)) {
        return {false, "cannot resolve the Desktop folder: " + *error};
    }
    const auto target = std::get<std::filesystem::path>(desktop) / kStartupLogName;
    if (auto error = platform::write_whole_file(target, report)) return {false, "could not write the log file: " + *error};
    return {true, target.string()};
}

}  // namespace quorvel::downloads
