/*
 * Lowercases ASCII text and formats decimals without consulting the process locale.
 */
#include "platform/plain_text.hpp"

#include <charconv>

namespace quorvel::platform {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Rounds the stored binary value, so 1.005 with two decimals gives "1.00". The result is empty if
// the digits asked for don't fit the buffer.
std::string fixed_decimal(double value, int decimals) {
    char digits[400];  // the widest double in fixed notation fits
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc()) return {};
    return std::string(digits, written.ptr);
}

}  // namespace quorvel::platform
