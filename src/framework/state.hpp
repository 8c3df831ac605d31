#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "framework/fatal.hpp"

namespace quorvel::framework {

// A lookup of a type that was never registered: a programming fault that
// ends the thread that meets it.
class MissingState : public std::logic_error {
public:
    explicit MissingState(const std::string& what) : std::logic_error(what) {}
};

// At most one value per type, registered before the run and only read
// afterwards (from any thread, without a lock).
class StateRegistry {
public:
    template <class T>
    void manage(std::shared_ptr<T> value) {
        const auto [it, inserted] = values_.emplace(std::type_index(typeid(T)), std::move(value));
        (void)it;
        if (!inserted) {
            fatal_exit(std::string("state for type '") + typeid(T).name() + "' is already being managed");
        }
    }

    template <class T>
    T* try_get() const {
        const auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    template <class T>
    T& get() const {
        if (T* value = try_get<T>()) return *value;
        throw MissingState(std::string("state not managed for type '") + typeid(T).name() +
                           "'; register it with manage() before the run");
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace quorvel::framework
