/*
 * Selects the colon-separated form for this platform; joining here never answers none, as
 * unwritable entries are dropped.
 */
#include "platform/path_list.hpp"

namespace quorvel::platform {

std::vector<std::string> split_path_list(std::string_view value) { return split_posix_path_list(value); }

std::optional<std::string> join_path_list(const std::vector<std::string>& entries) {
    return join_posix_path_list(entries);
}

}  // namespace quorvel::platform
