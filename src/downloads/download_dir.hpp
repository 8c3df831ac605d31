#pragma once
#include <filesystem>
#include <optional>

#include "framework/guarded.hpp"

namespace quorvel::downloads {

// The folder the page chose for downloads; absent until the page sends one.
// Held only to copy or replace the value, never across file work.
struct DownloadDir {
    framework::Guarded<std::optional<std::filesystem::path>> folder;
};

}  // namespace quorvel::downloads
