#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::platform {

// UTF-8 text of `bytes`, each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// UTF-8 text of UTF-16 units, each unpaired surrogate replaced by U+FFFD.
std::string utf16_lossy(std::u16string_view units);

// Whether `bytes` are well-formed UTF-8 throughout.
bool is_utf8(std::string_view bytes);

// `text` (UTF-8) without the characters of the Unicode White_Space property
// at either end.
std::string_view trim_white_space(std::string_view text);

// Number of Unicode scalar values in well-formed UTF-8 text.
std::size_t utf8_scalar_count(std::string_view text);

// A path as UTF-8 text for messages and text rules, with the parts that are
// not valid Unicode replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The path named by UTF-8 text.
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace quorvel::platform
