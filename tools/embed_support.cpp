/*
 * Compresses contents to Brotli streams on several threads, with an optional cache folder, and
 * builds hash sources from SHA-256 digests. Workers in pack_files draw indices from one atomic
 * counter; each looks for a cached stream under the content's hash, proves it by decoding, and
 * otherwise compresses and stores a new one. A result goes to the index of its content, so the
 * output order does not depend on the threads. After all workers are joined, the first failure is
 * rethrown or the cache is pruned to the names of this run.
 */
#include "embed_support.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <fstream>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace quorvel::tools {
namespace {

// Names a cached stream by its content and by the settings that made it, so
// a change of settings never reuses an old stream.
constexpr const char* kCacheSuffix = ".q11w22.br";

std::vector<unsigned char> sha256(const std::string& data) {
    // Sized for the largest digest OpenSSL can give, then cut to the length reported, 32 bytes for
    // SHA-256.
    std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha256 failed");
    }
    digest.resize(length);
    return digest;
}

std::string sha256_hex(const std::string& data) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : sha256(data)) {
        // High half first: the byte 0x3f becomes "3" and then "f".
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
    }
    return hex;
}

// The buffer is exactly as large as the content, so a stream that decodes to more fails in the
// decoder, and one that decodes to less is caught by the size.
bool decodes_to(const std::string& stream, const std::string& content) {
    std::string decoded(content.size(), '\0');
    std::size_t size = decoded.size();
    return BrotliDecoderDecompress(stream.size(), reinterpret_cast<const uint8_t*>(stream.data()), &size,
                                   reinterpret_cast<uint8_t*>(decoded.data())) == BROTLI_DECODER_RESULT_SUCCESS &&
           size == content.size() && decoded == content;
}

// An empty file comes back as an empty string; decodes_to refuses that, and the content is
// compressed again.
std::optional<std::string> read_cached(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (!in && !in.eof()) return std::nullopt;
    return out.str();
}

// Written under a temporary name and renamed, so a reader never sees half a
// stream; a cache that cannot be written only costs the next run time.
void write_cached(const fs::path& file, const std::string& stream) {
    // Two equal contents share one cache name and may be written at the same time; the serial
    // keeps their temporary files apart within a process, the process id between processes.
    static std::atomic<unsigned> serial{0};
    const fs::path temporary =
        file.string() + "." + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)) + ".tmp";
    {
        // The inner block closes the file, and so flushes it, before the rename.
        std::ofstream out(temporary, std::ios::binary);
        out << stream;
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return;
        }
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) fs::remove(temporary, error);
}

void prune_cache(const fs::path& cache_dir, const std::set<std::string>& kept) {
    std::error_code error;
    for (fs::directory_iterator it(cache_dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Names with another ending stay, among them the ".tmp" files another run may be writing.
        if (name.ends_with(kCacheSuffix) && !kept.contains(name)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace

std::string brotli_compress(const std::string& data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    // The bound is 0 when it would overflow. This size is then a guess, and a result that does not
    // fit ends in the exception below.
    if (size == 0) size = data.size() + 1024;
    std::string out(size, '\0');
    if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                              reinterpret_cast<const uint8_t*>(data.data()), &size,
                              reinterpret_cast<uint8_t*>(out.data())) == BROTLI_FALSE) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string hash_source(const std::string& data) {
    const auto digest = sha256(data);
    // For 32 bytes this is 4 * ((32 + 2) / 3) = 44 characters, plus one for the NUL that
    // EVP_EncodeBlock appends. The returned length leaves the NUL out, so the resize drops it.
    std::string encoded(4 * ((digest.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest.data(),
                                        static_cast<int>(digest.size()));
    encoded.resize(static_cast<std::size_t>(written));
    return "'sha256-" + encoded + "'";
}

PackedFiles pack_files(const std::vector<std::string>& contents, const fs::path& cache_dir) {
    const bool cached = !cache_dir.empty();
    if (cached) fs::create_directories(cache_dir);

    PackedFiles packed;
    packed.streams.resize(contents.size());
    std::vector<std::string> names(contents.size());
    // Largest first, so one big font does not start last and finish alone.
    std::vector<std::size_t> order(contents.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return contents[a].size() > contents[b].size(); });

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> compressed{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            // Each index goes to one worker alone, so names[i] and streams[i] need no lock.
            for (std::size_t n; (n = next.fetch_add(1)) < order.size();) {
                const std::size_t i = order[n];
                if (cached) {
                    names[i] = sha256_hex(contents[i]) + kCacheSuffix;
                    auto stream = read_cached(cache_dir / names[i]);
                    if (stream && decodes_to(*stream, contents[i])) {
                        packed.streams[i] = std::move(*stream);
                        continue;
                    }
                }
                packed.streams[i] = brotli_compress(contents[i]);
                compressed.fetch_add(1);
                if (cached) write_cached(cache_dir / names[i], packed.streams[i]);
            }
        } catch (...) {
            // An exception that left a thread's function would end the process, so the first one
            // is kept for the caller. Moving the counter to the end stops the others after their
            // current content.
            std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            next.store(order.size());
        }
    };
    // hardware_concurrency may return 0, which becomes 1. Eight cores and three contents give
    // three workers; the inner max keeps the upper limit at 1 for an empty list, as clamp needs.
    const std::size_t workers =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(contents.size(), 1));
    std::vector<std::jthread> threads;
    // Counts from 1 because the calling thread works too.
    for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
    // Destroying a jthread joins it, so failure and the results can be read below without the
    // mutex.
    threads.clear();
    if (failure) std::rethrow_exception(failure);

    packed.compressed = compressed.load();
    // Comes after the rethrow: a failed run may have left names empty, and pruning by them would
    // delete good streams.
    if (cached) prune_cache(cache_dir, std::set<std::string>(names.begin(), names.end()));
    return packed;
}

}  // namespace quorvel::tools
