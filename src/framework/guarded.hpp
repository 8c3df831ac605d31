#pragma once
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace quorvel::framework {

// Thrown when a lock is taken whose earlier holder failed while holding it.
// It is a broken invariant: it ends the thread that meets it.
class BrokenLock : public std::logic_error {
public:
    explicit BrokenLock(const std::string& what) : std::logic_error(what) {}
};

// A value behind a mutex that remembers a holder failing: a lock released
// while an exception unwinds marks it broken for the rest of the process,
// and every later lock() throws BrokenLock.
template <class T>
class Guarded {
public:
    class Lock {
    public:
        Lock(Lock&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (owner_ == nullptr) return;
            if (std::uncaught_exceptions() > exceptions_) owner_->broken_.store(true);
            owner_->mutex_.unlock();
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Lock(Guarded* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
        Guarded* owner_;
        int exceptions_;
    };

    enum class TryFailure { Busy, Broken };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    // Waits for the lock. Throws BrokenLock when a holder failed.
    Lock lock() {
        mutex_.lock();
        if (broken_.load()) {
            mutex_.unlock();
            throw BrokenLock("a lock was left broken by a failed thread");
        }
        return Lock(this);
    }

    // Takes the lock only when it is free at once.
    std::optional<Lock> try_lock(TryFailure* why = nullptr) {
        if (!mutex_.try_lock()) {
            if (why != nullptr) *why = broken_.load() ? TryFailure::Broken : TryFailure::Busy;
            return std::nullopt;
        }
        if (broken_.load()) {
            mutex_.unlock();
            if (why != nullptr) *why = TryFailure::Broken;
            return std::nullopt;
        }
        return Lock(this);
    }

    bool is_broken() const { return broken_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> broken_{false};
    T value_{};
};

}  // namespace quorvel::framework
