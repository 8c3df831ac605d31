#include "downloads/download_commands.hpp"

#include <cerrno>
#include <filesystem>

#include "platform/file_manager.hpp"
#include "platform/system_error.hpp"
#include "platform/system_text.hpp"

namespace quorvel::downloads {
namespace {

std::string trim(const std::string& text) {
    const char* blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

TextOutcome set_download_dir(DownloadDir& state, const std::optional<std::string>& path) {
    const std::string folder = trim(path.value_or(std::string()));
    if (folder.empty()) {
        state.folder.lock()->reset();
        return {true, ""};
    }
    // Checked before any use: the folder made and every later download must
    // be the folder that was named, whether the page chose it now or the
    // backend handed back a value it stored earlier.
    if (auto problem = platform::folder_path_problem(folder)) {
        return {false, "The download folder cannot be used: " + *problem + "."};
    }
    if (!std::filesystem::path(folder).is_absolute()) return {false, "The download folder must be an absolute path."};
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        const int code = error ? error.value() : ENOTDIR;
        return {false, "Could not create the download folder: " + platform::system_error_text(code)};
    }
    *state.folder.lock() = std::filesystem::path(folder);
    return {true, folder};
}

TextOutcome reveal_download(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        return {false, "that download is no longer on disk"};
    }
    // The path travels inside a quoted command-line argument on Windows; a
    // quote in it could end that argument early and change the command.
    if (path.find('"') != std::string::npos) {
        return {false, "could not open the file manager: the file's path contains a double quote"};
    }
    if (auto failure = platform::reveal_in_file_manager(path)) {
        return {false, "could not open the file manager: " + *failure};
    }
    return {true, ""};
}

}  // namespace quorvel::downloads
