#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::downloads {

// A file name cut at its last ".": "archive.tar.gz" is "archive.tar" and
// "gz"; ".env" and "README" have no extension; "a." has an empty one.
struct NameParts {
    std::string stem;
    std::optional<std::string> extension;
};
NameParts split_file_name(const std::string& name);

// The stem without a copy number the web view or an earlier download added:
// "Clip (2)" gives "Clip", "Clip  (2)" gives "Clip " (only the number and the
// blank before it go), "Clip (2a)", "Clip ()" and " (3)" stay as they are.
std::string base_stem(const std::string& stem);

// Where a download proposed at `proposed` lands in `folder`: the base name
// when it is free, else the first free "base (N).ext" for N = 2 … 999, else a
// free name carrying the time. `taken` says whether a path is in use (on
// disk or by a download still in flight). Never a path that is taken.
std::filesystem::path choose_download_path(const std::filesystem::path& folder,
                                           const std::filesystem::path& proposed,
                                           const std::function<bool(const std::filesystem::path&)>& taken);

}  // namespace quorvel::downloads
