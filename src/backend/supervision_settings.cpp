/*
 * Holds one process-wide set of supervision settings, read and replaced as a whole under a mutex.
 */
#include "backend/supervision_settings.hpp"

#include <mutex>

namespace quorvel::backend {
namespace {

struct Current {
    std::mutex mutex;
    SupervisionSettings settings;
};

Current& current() {
    // Built on first use, which the language makes thread-safe.
    static Current value;
    return value;
}

}  // namespace

SupervisionSettings supervision_settings() {
    auto& value = current();
    std::lock_guard lock(value.mutex);
    // Copied out before the lock is released.
    return value.settings;
}

void set_supervision_settings(const SupervisionSettings& settings) {
    auto& value = current();
    std::lock_guard lock(value.mutex);
    value.settings = settings;
}

}  // namespace quorvel::backend
