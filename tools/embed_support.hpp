#pragma once
#include <string>

namespace quorvel::tools {

// `data` as one Brotli stream at the best quality.
std::string brotli_compress(const std::string& data);

// The policy hash source of `data`: "'sha256-" + Base64(SHA-256) + "'".
std::string hash_source(const std::string& data);

}  // namespace quorvel::tools
