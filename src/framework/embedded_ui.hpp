#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace quorvel::framework {

// One file of the built user interface: its path below the build folder with
// a leading "/", its bytes as one Brotli stream, and their unpacked size.
struct EmbeddedFile {
    std::string_view path;
    std::string_view brotli;
    std::size_t size = 0;
};

// A policy hash source ("'sha256-…'") of one inline script of a page.
struct PageHash {
    std::string_view path;
    std::string_view hash;
};

// The embedded asset record: constant tables made when the program is built.
struct EmbeddedAssets {
    std::span<const EmbeddedFile> files;          // sorted by path
    std::span<const std::string_view> script_hashes;  // one per ".js" file
    std::span<const PageHash> page_hashes;        // inline scripts, by page

    // The file stored under exactly this path; allocates nothing.
    const EmbeddedFile* find(std::string_view path) const;
};

// The user interface this program was built with (generated source).
const EmbeddedAssets& embedded_ui();

}  // namespace quorvel::framework
