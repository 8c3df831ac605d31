#pragma once
// Reading page arguments out of an invocation, with the framework's
// rejection texts. Each reader answers the value or the rejection text.
#include <optional>
#include <string>

#include "framework/app.hpp"

namespace quorvel::framework {

template <class T>
struct ArgResult {
    std::optional<T> value;  // set when the argument was read
    std::string error;       // the rejection text otherwise

    ArgResult(T read) : value(std::move(read)) {}  // NOLINT: a read value converts
    static ArgResult failure(std::string text) {
        ArgResult result;
        result.error = std::move(text);
        return result;
    }
    bool ok() const { return value.has_value(); }

private:
    ArgResult() = default;
};

// "invalid args `{key}` for command `{command}`: {detail}"
std::string invalid_args_text(const std::string& command, const std::string& key, const std::string& detail);

// The rejection for page arguments that are not a JSON object, naming `key`,
// the first argument the command reads; none for an object (or a bytes
// payload, which the readers refuse with their own text). The readers below
// take such arguments for an object without keys, so a command whose
// arguments may all be absent asks this first: a stray number must not do
// what an empty object does.
std::optional<std::string> arguments_not_an_object(const Invocation& invocation, const std::string& key);

// A key that must be present and hold a JSON string. The text readers refuse
// a text that holds a NUL: every page text may reach the system, which
// would read it as a shorter one.
ArgResult<std::string> required_text(const Invocation& invocation, const std::string& key);

// A key that must be present and hold a JSON string or null (no value).
ArgResult<std::optional<std::string>> required_text_or_null(const Invocation& invocation, const std::string& key);

// Keys that may be absent or null, else must hold the named JSON type. They
// are read from the invocation's object, or from `within` (an object nested
// in it) when given; the rejection names the key either way.
ArgResult<std::optional<std::string>> optional_text(const Invocation& invocation, const std::string& key,
                                                    const nlohmann::ordered_json* within = nullptr);
ArgResult<std::optional<bool>> optional_bool(const Invocation& invocation, const std::string& key,
                                             const nlohmann::ordered_json* within = nullptr);
// A nested object of options: null when the key is absent or null.
ArgResult<const nlohmann::ordered_json*> optional_object(const Invocation& invocation, const std::string& key);

// A key that must be present and hold a non-negative JSON integer.
ArgResult<unsigned long> required_unsigned(const Invocation& invocation, const std::string& key);

// A managed state the command needs; the framework's text when it is not
// registered (it names the parameter `state`).
template <class T>
ArgResult<T*> managed_state(const Invocation& invocation) {
    if (T* value = invocation.app().try_state<T>()) return value;
    return ArgResult<T*>::failure(invalid_args_text(invocation.command(), "state",
                             "state not managed for field `state` on command `" + invocation.command() +
                                 "`; register it with manage() before the run"));
}

}  // namespace quorvel::framework
