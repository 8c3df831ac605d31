#pragma once
#include <cstddef>

namespace quorvel::platform {

// How a file system counts the length of a name.
enum class NameUnit { Utf8Bytes, Utf16Units };

// The longest name (one path component) a file system takes.
struct FileNameLimit {
    std::size_t most;
    NameUnit unit;
};

// The limit of the file systems this system writes downloads to.
FileNameLimit file_name_limit();

}  // namespace quorvel::platform
