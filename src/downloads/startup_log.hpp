#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/download_commands.hpp"
#include "framework/app.hpp"

namespace quorvel::downloads {

// The report's file name on the Desktop.
inline constexpr const char* kStartupLogName = "quorvel-startup-log.txt";

// Removes access tokens: a well-known credential prefix (or the word Bearer)
// at a token start followed by 4 or more token characters is replaced with
// «redacted» (the two usual spellings of Bearer stay), then the values of
// secret-looking keys.
std::string redact_log_line(std::string_view line);
std::string redact_key_values(std::string_view text);

// The pieces after every line feed, each keeping its own; the last one lacks
// it when the text does not end with one; none for an empty text.
std::vector<std::string_view> split_keeping_line_feeds(std::string_view text);

// How much of each log the report carries: its start, where a run's first
// lines are, and its end, where the latest starts are. A log that grew
// beyond both loses its middle, whose size the report names.
inline constexpr std::size_t kReportLogHead = 1024 * 1024;
inline constexpr std::size_t kReportLogTail = 3 * 1024 * 1024;

// The report for the logs in `app_dir`.
std::string build_startup_report(const std::filesystem::path& app_dir, std::string_view version, std::string_view os);

// Writes the report to the Desktop; answers its path or the rejection text.
TextOutcome scrape_startup_logs(const framework::AppHandle& app);

}  // namespace quorvel::downloads
