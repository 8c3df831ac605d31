#include "platform/sha256.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/system_error.hpp"

namespace quorvel::platform {

std::variant<std::string, std::string> sha256_file_hex(const std::filesystem::path& file) {
    using Result = std::variant<std::string, std::string>;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result(std::in_place_index<kSha256Error>, last_system_error_text());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string error = last_system_error_text();
            ::close(fd);
            return Result(std::in_place_index<kSha256Error>, error);
        }
        if (n == 0) break;
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return Result(std::in_place_index<kSha256Hex>, hex);
}

}  // namespace quorvel::platform
