#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_name_limit.hpp"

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

// The length of a UTF-8 name in `unit`; a byte that starts no well-formed
// sequence counts as one character.
std::size_t name_length(std::string_view name, platform::NameUnit unit);

// `name` with each run of control characters (U+0000 to U+001F, U+007F) as
// one blank: a line break or a tab has no place in a file name.
std::string without_control_characters(std::string_view name);

// stem + suffix + "." + extension (no dot without an extension), the stem
// cut where a character as a reader sees it ends (a letter keeps its marks)
// so the name fits `limit`. The suffix and the
// extension are kept; an extension too long to leave room for the stem is
// taken as part of the stem instead.
std::string fitted_name(const std::string& stem, const std::string& suffix,
                        const std::optional<std::string>& extension, platform::FileNameLimit limit);

// `limit` less the length of `part_suffix`, which the web view adds to a
// download's name for the file it writes first.
platform::FileNameLimit leaving_room_for(platform::FileNameLimit limit, std::string_view part_suffix);

// Whether a name says nothing: empty, or only dots and white space (".",
// "..", "...."); Windows would drop such a name whole.
bool is_nameless(std::string_view name);

// Where a download proposed at `proposed` lands in `folder`: the base name
// when it is free, else the first free "base (N).ext" for N = 2 … 999, else a
// free name carrying the time (with "-2" … "-999" after it); each name fitted
// to `limit`. A name that says nothing as it would be saved (after its copy
// number is taken off and it is fitted) becomes "quorvel-download". `taken`
// says whether a path is in use (on disk or by a download still in flight).
// Never a path that is taken: none when every candidate is, so a folder
// where every name looks taken ends the search.
inline constexpr int kMostCopyNumber = 999;
std::optional<std::filesystem::path> choose_download_path(const std::filesystem::path& folder,
                                           const std::filesystem::path& proposed,
                                           const std::function<bool(const std::filesystem::path&)>& taken,
                                           platform::FileNameLimit limit = platform::file_name_limit());

}  // namespace quorvel::downloads
