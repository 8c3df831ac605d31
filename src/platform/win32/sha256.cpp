/*
 * Computes the SHA-256 of a file's contents as 64 lowercase hex digits. The file is opened through
 * the regular-file check, fed to the system's hash piece by piece, and the finished digest is
 * spelled out. The hash and its provider are plain handles, so each exit after their creation has
 * to release them.
 */
#include "platform/sha256.hpp"

#include "platform/win32/regular_file.hpp"
#include "platform/win32/win32_util.hpp"

#include <bcrypt.h>

#include "platform/system_error.hpp"

namespace quorvel::platform {

// Both alternatives are strings, so the type cannot tell a digest from an error; results are built
// and must be told apart by index.
std::variant<std::string, std::string> sha256_file_hex(const std::filesystem::path& file) {
    using Result = std::variant<std::string, std::string>;
    // Sharing only reads keeps writers out while the file is hashed; the open fails if one already
    // has it open.
    auto opened = win32::open_regular_file(file, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
    if (auto* error = std::get_if<std::string>(&opened)) return Result(std::in_place_index<kSha256Error>, *error);
    const auto& handle = std::get<win32::Handle>(opened);
    // The system's SHA-256 (CNG).
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        return Result(std::in_place_index<kSha256Error>, std::string("the system's SHA-256 is not available"));
    }
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        ::BCryptCloseAlgorithmProvider(algorithm, 0);
        return Result(std::in_place_index<kSha256Error>, std::string("the system's SHA-256 is not available"));
    }
    // A fixed 64 KiB buffer keeps memory use the same for a file of any size.
    unsigned char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr)) {
            // The error text is taken before the cleanup calls, which could change the thread's
            // last error.
            const std::string error = last_system_error_text();
            ::BCryptDestroyHash(hash);
            ::BCryptCloseAlgorithmProvider(algorithm, 0);
            return Result(std::in_place_index<kSha256Error>, error);
        }
        // A successful read of 0 bytes is the end of the file; an empty file stops here at once
        // and gets the digest of no data.
        if (got == 0) break;
        ::BCryptHashData(hash, buffer, got, 0);
    }
    unsigned char digest[32];
    ::BCryptFinishHash(hash, digest, sizeof digest, 0);
    ::BCryptDestroyHash(hash);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        // High half first: byte 0xA7 gives 'a', then '7'.
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return Result(std::in_place_index<kSha256Hex>, hex);
}

}  // namespace quorvel::platform
