#pragma once
#include <cstddef>
#include <string_view>

namespace quorvel::platform {

// Characters as a reader sees them in UTF-8 text: a letter with its marks,
// a Hangul syllable written as jamo, a flag of two regional indicators, an
// emoji with its skin tone or joined to others by zero-width joiners, a
// conjunct of consonants linked by a virama. A cut
// that must keep characters whole cuts only where one of these ends. The
// rules are those of Unicode's grapheme clusters, simplified where that can
// only keep more together (a zero-width joiner holds on to whatever
// follows); the table of joining code points is generated
// (scripts/make-joining-table.mjs), so both platforms cut alike.

// One code point of UTF-8 text. A byte that starts no well-formed sequence
// (an overlong form, a surrogate, a cut or stray byte) is `valid` false and
// one byte long, so a walk over any bytes moves on.
struct CodePoint {
    char32_t value = 0;
    std::size_t size = 1;
    bool valid = false;
};
CodePoint code_point_at(std::string_view text, std::size_t at);

// The size in bytes of the character that starts at byte `at` of `text`.
// A byte that starts no well-formed sequence is a character of its own.
std::size_t user_character_size(std::string_view text, std::size_t at);

}  // namespace quorvel::platform
