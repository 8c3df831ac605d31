/*
 * Hashes a file chunk by chunk with OpenSSL's EVP interface and gives the digest as lowercase hex.
 */
#include "platform/sha256.hpp"

#include <openssl/evp.h>

#include <memory>

#include "platform/posix/read_chunks.hpp"

namespace quorvel::platform {

std::variant<std::string, std::string> sha256_file_hex(const std::filesystem::path& file) {
    using Result = std::variant<std::string, std::string>;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    const auto error = posix::read_file_chunks(
        file, [&](std::string_view chunk) { EVP_DigestUpdate(context.get(), chunk.data(), chunk.size()); });
    // Both alternatives are strings, so only the index tells a digest from an error. A read that
    // fails midway discards the partial hash.
    if (error) return Result(std::in_place_index<kSha256Error>, *error);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // High half first: byte 0x3f becomes "3f", and the 32 bytes of SHA-256 make 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return Result(std::in_place_index<kSha256Hex>, hex);
}

}  // namespace quorvel::platform
