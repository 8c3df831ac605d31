#pragma once
#include <optional>
#include <string>

#include "framework/app.hpp"

namespace quorvel::update {

// The update-helper mode's setup step: window `main`, hidden, titled
// "Quorvel Update", not resizable.
std::optional<std::string> setup_update_helper(const framework::AppHandle& app);

}  // namespace quorvel::update
