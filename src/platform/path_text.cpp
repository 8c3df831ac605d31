/*
 * Converts bytes and UTF-16 units to well-formed UTF-8 and offers checks, trimming and counting on
 * UTF-8 text. Both converters replace what they can't decode instead of failing, and the validity
 * check is built on the byte converter. Trimming works on views and allocates nothing.
 */
#include "platform/path_text.hpp"

#include <cstdint>
#include <utility>

#include "platform/user_characters.hpp"

namespace quorvel::platform {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Expects a scalar value: surrogates are filtered out by the caller, and nothing here rejects
// them. The bounds pick the shortest form, so U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Allowed ranges of the second byte follow the Unicode table of
        // well-formed sequences (no overlongs, no surrogates, nothing above U+10FFFF).
        std::size_t length = 0;
        // These bounds apply to the second byte only; later bytes use the full 80 to BF range. ED
        // A0 80, an encoded surrogate, fails at A0 because `high` is 9F, and gives three
        // replacements, one per byte.
        std::uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        // A stray continuation byte or a lead that can't start a sequence is consumed alone, so
        // the scan moves on.
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Replace the maximal valid prefix of a broken sequence by one U+FFFD.
        std::size_t taken = 1;
        // Stops before the byte that doesn't fit, which is then read again as a possible lead: E2
        // 82 41 gives one U+FFFD and then "A". Input that ends inside a sequence stops here too.
        while (taken < length && i + taken < bytes.size()) {
            const auto next = static_cast<std::uint8_t>(bytes[i + taken]);
            const std::uint8_t lo = taken == 1 ? low : 0x80;
            const std::uint8_t hi = taken == 1 ? high : 0xBF;
            if (next < lo || next > hi) break;
            ++taken;
        }
        if (taken == length) {
            out.append(bytes.substr(i, length));
        } else {
            out += replacement;
        }
        i += taken;
    }
    return out;
}

std::string utf16_lossy(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra increment below
            // skips the low surrogate, which would otherwise be replaced as unpaired.
            append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += replacement;
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

// A genuine U+FFFD in the input is copied unchanged and still passes; ill-formed input can't equal
// the well-formed result.
bool is_utf8(std::string_view bytes) { return utf8_lossy(bytes) == bytes; }

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// The result points into the caller's text and must not outlive it. Ill-formed bytes at an end
// stop the trimming there.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const CodePoint first = code_point_at(text, 0);
        if (!first.valid || !is_white_space(first.value)) break;
        text.remove_prefix(first.size);
    }
    while (!text.empty()) {
        // Steps back over continuation bytes to the lead of the last character. The size check
        // below makes sure that the character ends exactly at the end of the text, so stray
        // trailing bytes are not cut off with it.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        const CodePoint last = code_point_at(text, start);
        if (!last.valid || !is_white_space(last.value) || start + last.size != text.size()) break;
        text.remove_suffix(last.size);
    }
    return text;
}

// Counts the bytes that are not continuation bytes, one per character: C3 A9 counts once.
std::size_t utf8_scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace quorvel::platform
