/*
 * Decodes UTF-8 strictly and groups code points into the characters a reader sees. Starting from
 * one code point, user_character_size extends the end while each neighbouring pair meets a joining
 * rule: the range table, a zero-width joiner, Hangul classes, prefixed signs, virama links or flag
 * pairs. Only the previous code point and a count of regional indicators are carried along, so
 * `at` must be the start of a character; starting inside a run of flags would shift the pairing.
 */
#include "platform/user_characters.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quorvel::platform {
namespace {

constexpr std::pair<char32_t, char32_t> kJoining[] = {
#include "platform/joining_characters.inc"
};

constexpr char32_t kZeroWidthJoiner = 0x200D;

bool joins_the_one_before(char32_t c) {
    const auto* end = std::end(kJoining);
    // Finds the first range starting after `c`, so only the range before it can hold `c`. This
    // needs the table sorted by first code point, without overlaps.
    const auto* found =
        std::upper_bound(std::begin(kJoining), end, c, [](char32_t v, const auto& range) { return v < range.first; });
    return found != std::begin(kJoining) && c <= (found - 1)->second;
}

bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Signs written before the character they belong to (Arabic number signs
// and the like).
bool is_prefixed_sign(char32_t c) {
    return (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x0890 || c == 0x0891 ||
           c == 0x08E2 || c == 0x0D4E || c == 0x110BD || c == 0x110CD || c == 0x111C2 || c == 0x111C3 ||
           c == 0x1193F || c == 0x11941 || c == 0x11A3A || (c >= 0x11A84 && c <= 0x11A89) || c == 0x11D46 ||
           c == 0x11F02;
}

// A virama that links two consonants into one conjunct (Devanagari, Bengali,
// Gujarati, Oriya, Telugu, Malayalam), and a letter of those scripts.
bool is_conjunct_linker(char32_t c) {
    return c == 0x094D || c == 0x09CD || c == 0x0ACD || c == 0x0B4D || c == 0x0C4D || c == 0x0D4D;
}
bool is_indic_letter(char32_t c) { return c >= 0x0900 && c <= 0x0D7F && !joins_the_one_before(c); }

enum class Jamo { none, leading, vowel, trailing, syllable_open, syllable_closed };

Jamo jamo_of(char32_t c) {
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C)) return Jamo::leading;
    if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6)) return Jamo::vowel;
    if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB)) return Jamo::trailing;
    // Precomposed syllables come in groups of 28 per leading and vowel pair, the first without a
    // trailing consonant: 0xAC00 and 0xAC1C (offset 28) are open, 0xAC01 is closed.
    if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? Jamo::syllable_open : Jamo::syllable_closed;
    return Jamo::none;
}

bool hangul_joins(Jamo before, Jamo next) {
    switch (before) {
        case Jamo::leading:
            return next == Jamo::leading || next == Jamo::vowel || next == Jamo::syllable_open ||
                   next == Jamo::syllable_closed;
        case Jamo::vowel:
        case Jamo::syllable_open: return next == Jamo::vowel || next == Jamo::trailing;
        case Jamo::trailing:
        case Jamo::syllable_closed: return next == Jamo::trailing;
        case Jamo::none: return false;
    }
    return false;
}

}  // namespace

// `at` must be below text.size(), as the lead byte is read unchecked.
CodePoint code_point_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t size = 0;
    char32_t value = 0;
    char32_t least = 0;
    // `least` is the smallest value that needs this length. Leads 0xC0 and 0xC1 are left out
    // because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) size = 2, value = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) size = 3, value = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) size = 4, value = lead & 0x07, least = 0x10000;
    else return {};
    if (at + size > text.size()) return {};
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // E0 80 80 passes the continuation check but decodes to 0, below 0x800, so it is refused here
    // as overlong.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
    return {value, size, true};
}

std::size_t user_character_size(std::string_view text, std::size_t at) {
    CodePoint before = code_point_at(text, at);
    std::size_t end = at + before.size;
    // Regional indicators pair up from the start of their run.
    std::size_t indicators = before.valid && is_regional_indicator(before.value) ? 1 : 0;
    while (end < text.size() && before.valid) {
        const CodePoint next = code_point_at(text, end);
        if (!next.valid) break;
        // With four regional indicators in a row, the count is 2 at the third, so it does not join
        // and the run splits into two flags.
        const bool joined = before.value == kZeroWidthJoiner || is_prefixed_sign(before.value) ||
                            joins_the_one_before(next.value) ||
                            hangul_joins(jamo_of(before.value), jamo_of(next.value)) ||
                            (is_conjunct_linker(before.value) && is_indic_letter(next.value)) ||
                            (indicators % 2 == 1 && is_regional_indicator(next.value));
        if (!joined) break;
        if (is_regional_indicator(next.value)) ++indicators;
        end += next.size;
        before = next;
    }
    return end - at;
}

}  // namespace quorvel::platform
