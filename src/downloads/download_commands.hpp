#pragma once
#include <optional>
#include <string>
#include <variant>

#include "downloads/download_dir.hpp"

namespace quorvel::downloads {

// An answer text, or the rejection text.
struct TextOutcome {
    bool ok;
    std::string text;
};

// Sets the download folder (trimmed; blank or none clears it and answers "").
// A relative path is refused, and so is one the system would read as another
// folder (a NUL in it, and on Windows the names it would change); a missing
// folder is created with its parents.
TextOutcome set_download_dir(DownloadDir& state, const std::optional<std::string>& path);

// Shows a downloaded file in the file manager. Answers ok with an empty text,
// or the rejection text.
TextOutcome reveal_download(const std::string& path);

}  // namespace quorvel::downloads
