#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::tools {

// The text of every inline <script> element with non-empty content, exactly
// as it stands between its tags. Elements that load a file (a src attribute)
// are skipped: the policy lets those in by origin, not by hash.
std::vector<std::string> inline_scripts(std::string_view html);

}  // namespace quorvel::tools
