#pragma once
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::framework {

// Unpacked bytes of a served file, shared and never changed: one kept copy
// answers every later request, and whoever holds it (a request the web view
// is still reading) keeps it alive after the cache has let it go.
using Body = std::shared_ptr<const std::string>;

// The unpacked bodies of files already served, so a file is unpacked once
// and not on every request. Bounded by their total size; the least recently
// served body leaves first, and a body larger than the whole bound is served
// but never kept. Safe to use from several threads at once.
class BodyCache {
public:
    // The whole user interface unpacks to a few megabytes, so it is kept in
    // full; the bound only limits what a much larger interface could cost.
    static constexpr std::size_t kDefaultBound = 32 * 1024 * 1024;

    explicit BodyCache(std::size_t bound = kDefaultBound) : bound_(bound) {}

    // The body kept under `key`, else the one `make` returns, kept if it
    // fits; nothing (and nothing kept) when `make` has none. `make` runs
    // without the cache locked, so other requests go on meanwhile.
    Body find_or_make(std::string_view key, const std::function<std::optional<std::string>()>& make);

    // The body kept under `key`, now the most recently served, or nothing;
    // nothing is made. The cache is locked only to look it up.
    Body find(std::string_view key);

    // The total size of the bodies kept now.
    std::size_t kept_bytes() const;

private:
    struct Entry {
        std::string key;
        Body body;
    };
    using Order = std::list<Entry>;  // most recently served first

    // find, with the cache already locked.
    Body find_locked(std::string_view key);

    const std::size_t bound_;
    mutable std::mutex mutex_;
    Order order_;
    std::map<std::string, Order::iterator, std::less<>> index_;
    std::size_t kept_ = 0;
};

}  // namespace quorvel::framework
