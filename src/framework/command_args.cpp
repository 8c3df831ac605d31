/*
 * Turns a key of the page's arguments into a typed C++ value or a rejection text. The public
 * readers share one path: find_arg looks the key up, read_arg checks the JSON type and converts,
 * without_nul adds a check for texts, and `required` strips the optional layer. Failures travel
 * through this chain as values with their text unchanged, so the first one met is the one the page
 * gets. The readers keep no state and only look at the invocation.
 */
#include "framework/command_args.hpp"

#include "platform/system_text.hpp"

namespace quorvel::framework {
namespace {

using Json = nlohmann::ordered_json;

// Names a value for the mismatch text. Scalars show their content, arrays and objects only their
// kind, so a large argument is not copied into the message. The quotes around a string come from
// dump: the number 5 gives "integer `5`" and the text a gives "string "a"".
std::string json_kind(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case Json::value_t::string: return "string " + value.dump();
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

// Finds `key` for reading: the failure text for a bytes payload or a missing
// required key, else the value (null when an optional key is absent).
ArgResult<const Json*> find_arg(const Invocation& invocation, const std::string& key, bool required,
                                const Json* within) {
    const std::string& command = invocation.command();
    // A bytes payload has no keys to look in, so this comes before the lookup and fails for
    // optional keys too.
    if (invocation.has_bytes_payload()) {
        return ArgResult<const Json*>::failure(invalid_args_text(
            command, key,
            "command " + command + " expected a value for key " + key + " but the IPC call used a bytes payload"));
    }
    const Json& object = within != nullptr ? *within : invocation.args();
    if (object.is_object()) {
        // The result points into the tree that was searched and is no copy, so it is good only
        // while that tree stands unchanged.
        if (const auto it = object.find(key); it != object.end()) return &*it;
    }
    if (required) {
        return ArgResult<const Json*>::failure(
            invalid_args_text(command, key, "command " + command + " missing required key " + key));
    }
    // This is a success holding a null pointer: ok() is true, so a caller that passes `required`
    // as false must test the pointer as well.
    return static_cast<const Json*>(nullptr);
}

// Reads `key` as a T when `fits` accepts its JSON value; `expected` names the
// type in the mismatch text. Optional keys give no value when absent or null.
template <class T, class Fits>
ArgResult<std::optional<T>> read_arg(const Invocation& invocation, const std::string& key, bool required,
                                     const Json* within, Fits fits, const char* expected) {
    using Result = ArgResult<std::optional<T>>;
    auto found = find_arg(invocation, key, required, within);
    if (!found.ok()) return Result::failure(found.error);
    const Json* value = *found.value;
    // For a required key the pointer is never null here, and a JSON null goes on to `fits`, which
    // refuses it as "invalid type: null". For an optional key, absent and null both end here.
    if (value == nullptr || (!required && value->is_null())) return std::optional<T>();
    // The type is checked before get, which converts between number types: read as an unsigned
    // number, 1.5 would become 1 instead of being refused.
    if (!fits(*value)) {
        return Result::failure(invalid_args_text(invocation.command(), key,
                                                 "invalid type: " + json_kind(*value) + ", expected " + expected));
    }
    return std::optional<T>(value->get<T>());
}

bool is_string(const Json& value) { return value.is_string(); }

// A page's text goes on to the system as a path, an address, a command line
// or a variable, where a NUL would end it early: the system would act on a
// shorter text than the one the command checked and answered for.
template <class T>
ArgResult<std::optional<T>> without_nul(const Invocation& invocation, const std::string& key,
                                        ArgResult<std::optional<T>> read) {
    // The tests run from the outside in: a failed read and an absent optional text both skip the
    // NUL check and are passed on as they came.
    if (read.ok() && *read.value && platform::holds_nul(**read.value)) {
        return ArgResult<std::optional<T>>::failure(
            invalid_args_text(invocation.command(), key, "the text " + std::string(platform::kNulRefusal)));
    }
    return read;
}
bool is_boolean(const Json& value) { return value.is_boolean(); }
bool is_unsigned(const Json& value) { return value.is_number_unsigned(); }

// A required reader's result without the optional layer.
template <class T>
ArgResult<T> required(ArgResult<std::optional<T>> read) {
    if (!read.ok()) return ArgResult<T>::failure(read.error);
    // The inner optional is filled only because the reads given to this function were made with
    // `required` true, where an absent key or a null has already failed. A read of an optional key
    // must not come through here.
    return std::move(**read.value);
}

}  // namespace

std::string invalid_args_text(const std::string& command, const std::string& key, const std::string& detail) {
    return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

std::optional<std::string> arguments_not_an_object(const Invocation& invocation, const std::string& key) {
    if (invocation.has_bytes_payload() || invocation.args().is_object()) return std::nullopt;
    return invalid_args_text(invocation.command(), key,
                             "invalid type: " + json_kind(invocation.args()) + ", expected a map");
}

ArgResult<std::string> required_text(const Invocation& invocation, const std::string& key) {
    return required(without_nul(invocation, key, read_arg<std::string>(invocation, key, true, nullptr, is_string, "a string")));
}

ArgResult<std::optional<std::string>> required_text_or_null(const Invocation& invocation, const std::string& key) {
    // The null has to be seen before read_arg runs, since read_arg takes null for a wrong type
    // when the key is required. A missing key still fails, unlike in optional_text.
    auto found = find_arg(invocation, key, true, nullptr);
    if (!found.ok()) return ArgResult<std::optional<std::string>>::failure(found.error);
    if ((*found.value)->is_null()) return std::optional<std::string>();
    return without_nul(invocation, key, read_arg<std::string>(invocation, key, true, nullptr, is_string, "a string"));
}

ArgResult<std::optional<std::string>> optional_text(const Invocation& invocation, const std::string& key,
                                                    const nlohmann::ordered_json* within) {
    return without_nul(invocation, key, read_arg<std::string>(invocation, key, false, within, is_string, "a string"));
}

ArgResult<std::optional<bool>> optional_bool(const Invocation& invocation, const std::string& key,
                                             const nlohmann::ordered_json* within) {
    return read_arg<bool>(invocation, key, false, within, is_boolean, "a boolean");
}

ArgResult<unsigned long> required_unsigned(const Invocation& invocation, const std::string& key) {
    return required(read_arg<unsigned long>(invocation, key, true, nullptr, is_unsigned, "an unsigned integer"));
}

ArgResult<const nlohmann::ordered_json*> optional_object(const Invocation& invocation, const std::string& key) {
    using Result = ArgResult<const Json*>;
    auto found = find_arg(invocation, key, false, nullptr);
    // The pointer is looked at only after ok(). A failure and an absent key both go back
    // unchanged, the second as a success with a null pointer.
    if (!found.ok() || *found.value == nullptr) return found;
    if ((*found.value)->is_null()) return static_cast<const Json*>(nullptr);
    if (!(*found.value)->is_object()) {
        return Result::failure(invalid_args_text(invocation.command(), key,
                                                 "invalid type: " + json_kind(**found.value) + ", expected a map"));
    }
    return found;
}

}  // namespace quorvel::framework
