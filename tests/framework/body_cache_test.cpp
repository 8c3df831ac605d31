#include "framework/body_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace quorvel::framework {
namespace {

// The bytes a fake file of this name and size unpacks to.
std::string bytes_of(const std::string& key, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(key[i % key.size()] + i % 7);
    return bytes;
}

// A fake decoder: counts how often each file is unpacked.
struct Decoder {
    std::map<std::string, int> unpacked;
    Body serve(BodyCache& cache, const std::string& key, std::size_t size) {
        return cache.find_or_make(key, [&]() -> std::optional<std::string> {
            ++unpacked[key];
            return bytes_of(key, size);
        });
    }
};

TEST(BodyCache, KeepsServedBodiesWithinItsBoundLeastRecentlyServedFirstOut) {
    struct Step {
        const char* key;
        std::size_t size;
        bool unpacked;     // this request unpacked the file
        std::size_t kept;  // total kept after it
    } steps[] = {
        {"a", 40, true, 40},
        {"a", 40, false, 40},  // a second request is served from the kept bytes
        {"b", 40, true, 80},
        {"a", 40, false, 80},   // a is now the more recent
        {"c", 40, true, 80},    // b, the least recently served, leaves
        {"a", 40, false, 80},
        {"b", 40, true, 80},    // b again, and c leaves
        {"big", 101, true, 80}, // larger than the bound: served, not kept
        {"big", 101, true, 80},
        {"a", 40, false, 80},
        {"empty", 0, true, 80},
        {"empty", 0, false, 80},
        {"whole", 100, true, 100},  // exactly the bound: everything else leaves
        {"whole", 100, false, 100},
        {"a", 40, true, 40},
    };
    BodyCache cache(100);
    Decoder decoder;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.key) + " of " + std::to_string(step.size));
        const int before = decoder.unpacked[step.key];
        const Body body = decoder.serve(cache, step.key, step.size);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(*body, bytes_of(step.key, step.size));
        EXPECT_EQ(decoder.unpacked[step.key] - before, step.unpacked ? 1 : 0);
        EXPECT_EQ(cache.kept_bytes(), step.kept);
    }
}

TEST(BodyCache, AFileThatDoesNotUnpackIsNeitherServedNorKept) {
    BodyCache cache(100);
    int tries = 0;
    const auto fail = [&]() -> std::optional<std::string> {
        ++tries;
        return std::nullopt;
    };
    EXPECT_EQ(cache.find_or_make("bad", fail), nullptr);
    EXPECT_EQ(cache.find_or_make("bad", fail), nullptr);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(cache.kept_bytes(), 0u);
}

// A body the web view is still reading stays whole after the cache lets it
// go (the sanitizer build sees any read of freed bytes).
TEST(BodyCache, ABodyStillHeldStaysWholeAfterItLeaves) {
    BodyCache cache(100);
    Decoder decoder;
    const Body held = decoder.serve(cache, "held", 60);
    decoder.serve(cache, "next", 60);  // held leaves
    decoder.serve(cache, "held", 60);
    ASSERT_EQ(decoder.unpacked["held"], 2) << "the held body should have left the cache";
    decoder.serve(cache, "other", 100);
    EXPECT_EQ(*held, bytes_of("held", 60));
    EXPECT_EQ(cache.kept_bytes(), 100u);
}

// Requests come from several worker threads at once; the bound holds and
// every answer carries its own file's bytes.
TEST(BodyCache, ServesFromManyThreadsAtOnce) {
    constexpr std::size_t kBound = 1000;
    BodyCache cache(kBound);
    std::atomic<bool> over_bound{false}, wrong_bytes{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const std::string key = "file" + std::to_string((i * 7 + t) % 13);
                const std::size_t size = 50 + key.size() * 20 + static_cast<std::size_t>((i * 7 + t) % 13) * 10;
                const Body body =
                    cache.find_or_make(key, [&]() -> std::optional<std::string> { return bytes_of(key, size); });
                if (body == nullptr || *body != bytes_of(key, size)) wrong_bytes = true;
                if (cache.kept_bytes() > kBound) over_bound = true;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_FALSE(wrong_bytes);
    EXPECT_FALSE(over_bound);
    EXPECT_LE(cache.kept_bytes(), kBound);
}

}  // namespace
}  // namespace quorvel::framework
