#pragma once
#include <string>
#include <string_view>

namespace quorvel::platform {

// Text the shell writes and reads by fixed rules, whatever locale the window
// toolkit set for the process: ASCII classes only, "." as the decimal point.

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);

// `value` with exactly `decimals` digits after a ".", rounded.
std::string fixed_decimal(double value, int decimals);

}  // namespace quorvel::platform
