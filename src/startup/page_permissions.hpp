#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "framework/config.hpp"

namespace quorvel::startup {

// The access check every page call passes before anything runs. A facility
// command ("<facility>/<command>") passes only when the allow list grants it
// to this window and origin; an application command passes for local pages.
// Answers the rejection text, or nothing when the call may go on.
std::optional<std::string> check_page_access(std::string_view full_name, const framework::Caller& caller);

// The full facility-command names the page of window `main` may call.
bool allow_list_contains(std::string_view full_name);
std::size_t allow_list_size();

}  // namespace quorvel::startup
