#pragma once
#include <filesystem>
#include <string>

#include "platform/known_folders.hpp"

namespace quorvel::framework {

// The framework's path resolver: folders derived from the application
// identifier and the running program. Each answer is a folder or the text of
// why it could not be resolved.
class PathResolver {
public:
    explicit PathResolver(std::string identifier) : identifier_(std::move(identifier)) {}

    // The roaming application-data folder joined with the identifier.
    platform::FolderResult app_data_dir() const;
    // The folder of the installed program, where shipped programs lie.
    platform::FolderResult resource_dir() const;
    platform::FolderResult desktop_dir() const;

    const std::string& identifier() const { return identifier_; }

private:
    std::string identifier_;
};

}  // namespace quorvel::framework
