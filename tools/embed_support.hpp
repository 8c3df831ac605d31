#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::tools {

// `data` as one Brotli stream at the best quality.
std::string brotli_compress(const std::string& data);

// The policy hash source of `data`: "'sha256-" + Base64(SHA-256) + "'".
std::string hash_source(const std::string& data);

struct PackedFiles {
    std::vector<std::string> streams;  // one Brotli stream per content, in order
    std::size_t compressed = 0;        // how many were compressed in this run
};

// Brotli streams of `contents`, compressed side by side on every core. With a
// cache folder, a content compressed before is taken from there (checked by
// decoding it); afterwards the folder holds exactly the streams of this run,
// so it never grows past one build's worth.
PackedFiles pack_files(const std::vector<std::string>& contents, const std::filesystem::path& cache_dir = {});

}  // namespace quorvel::tools
