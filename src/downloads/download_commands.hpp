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
// A relative path is refused; a missing folder is created with its parents.
TextOutcome set_download_dir(DownloadDir& state, const std::optional<std::string>& path);

// Shows a downloaded file in the file manager. Answers ok with an empty text,
// or the rejection text.
TextOutcome reveal_download(const std::string& path);

}  // namespace quorvel::downloads
