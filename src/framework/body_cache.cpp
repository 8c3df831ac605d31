#include "framework/body_cache.hpp"

namespace quorvel::framework {

Body BodyCache::find_or_make(std::string_view key, const std::function<std::optional<std::string>()>& make) {
    {
        std::lock_guard lock(mutex_);
        if (const auto found = index_.find(key); found != index_.end()) {
            order_.splice(order_.begin(), order_, found->second);
            return found->second->body;
        }
    }
    auto made = make();
    if (!made) return nullptr;
    Body body = std::make_shared<const std::string>(std::move(*made));
    if (body->size() > bound_) return body;

    std::lock_guard lock(mutex_);
    // Another request may have made the same body meanwhile: keep one.
    if (const auto found = index_.find(key); found != index_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return found->second->body;
    }
    while (kept_ + body->size() > bound_) {
        kept_ -= order_.back().body->size();
        index_.erase(order_.back().key);
        order_.pop_back();
    }
    order_.push_front(Entry{std::string(key), body});
    index_.emplace(order_.front().key, order_.begin());
    kept_ += body->size();
    return body;
}

std::size_t BodyCache::kept_bytes() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

}  // namespace quorvel::framework
