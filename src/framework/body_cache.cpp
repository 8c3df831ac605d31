#include "framework/body_cache.hpp"

namespace quorvel::framework {

Body BodyCache::find_or_make(std::string_view key, const std::function<std::optional<std::string>()>& make) {
    if (Body kept = find(key)) return kept;
    auto made = make();
    if (!made) return nullptr;
    Body body = std::make_shared<const std::string>(std::move(*made));
    if (body->size() > bound_) return body;

    std::lock_guard lock(mutex_);
    // Another request may have made the same body meanwhile: keep one.
    if (Body kept = find_locked(key)) return kept;
    while (kept_ + body->size() > bound_) {
        kept_ -= order_.back().body->size();
        index_.erase(order_.back().key);
        order_.pop_back();
    }
    order_.push_front(Entry{std::string(key), body});
    try {
        index_.emplace(order_.front().key, order_.begin());
    } catch (...) {
        // Out of memory: the worker answers with an error, and the cache
        // must still count only what its index can reach.
        order_.pop_front();
        throw;
    }
    kept_ += body->size();
    return body;
}

Body BodyCache::find(std::string_view key) {
    std::lock_guard lock(mutex_);
    return find_locked(key);
}

Body BodyCache::find_locked(std::string_view key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->body;
}

std::size_t BodyCache::kept_bytes() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

}  // namespace quorvel::framework
