/*
 * This test pins down where user_character_size cuts UTF-8 text. `characters` walks a text from
 * its first byte, asks for the size at each position and collects the pieces, which are compared
 * with what a reader would count as single characters. The cases set sequences that must stay
 * together next to ones that must be cut apart, broken UTF-8 included.
 */
#include "platform/user_characters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::platform {
namespace {

// The text cut into characters as a reader sees them.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    // The loop moves on by the size it is given, so a size of 0 would never end it. A size past
    // the end would be cut short by substr and then end the loop.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = user_character_size(text, at);
        out.push_back(text.substr(at, size));
        at += size;
    }
    return out;
}

TEST(UserCharacters, MarksJoinersAndPairsStayWithTheirCharacter) {
    const std::string acute = "\xCC\x81";                    // U+0301
    const std::string zwj = "\xE2\x80\x8D";                  // U+200D
    const std::string man = "\xF0\x9F\x91\xA8", woman = "\xF0\x9F\x91\xA9";
    const std::string d = "\xF0\x9F\x87\xA9", e = "\xF0\x9F\x87\xAA";  // regional indicators
    const std::string wave = "\xF0\x9F\x91\x8B", tone = "\xF0\x9F\x8F\xBD";
    const std::string ka = "\xE0\xA4\x95", virama = "\xE0\xA5\x8D", ssa = "\xE0\xA4\xB7", sign_i = "\xE0\xA4\xBF";
    const std::string g = "\xE1\x84\x80", a = "\xE1\x85\xA1", k = "\xE1\x86\xA8";  // jamo L, V, T
    const std::string gak = "\xEA\xB0\x81", ga = "\xEA\xB0\x80";                   // syllables LVT, LV
    const std::string sara_am = "\xE0\xB8\xB3", ko = "\xE0\xB8\x81";             // Thai
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    // Flags pair from the start of the run, so five indicators give two flags and a single one
    // left over. A syllable block still takes a jamo that can follow it: `ga` has no final
    // consonant and takes the vowel `a`, while `gak` has one and takes only a further final. In
    // the broken case E2 80 lacks its third byte, so each byte stands alone, and the mark after
    // them does not attach to a byte that is no character.
    const Case cases[] = {
        {"plain letters", "ab", {"a", "b"}},
        {"a letter with its marks", "e" + acute + acute + "x", {"e" + acute + acute, "x"}},
        {"a mark with nothing before it", acute + "a", {acute, "a"}},
        {"people joined into one", man + zwj + woman + "a", {man + zwj + woman, "a"}},
        {"flags pair up from the first", d + e + d + e + d, {d + e, d + e, d}},
        {"a skin tone", wave + tone + wave, {wave + tone, wave}},
        {"a spacing vowel sign", ka + sign_i + ka, {ka + sign_i, ka}},
        {"consonants a virama links", ka + virama + ssa + ka, {ka + virama + ssa, ka}},
        {"jamo make one syllable", g + a + k + g + a, {g + a + k, g + a}},
        {"a syllable and a trailing jamo", gak + k + ga + a + gak, {gak + k, ga + a, gak}},
        {"a Thai vowel that follows", ko + sara_am + ko, {ko + sara_am, ko}},
        {"a broken sequence stands alone", "a\xE2\x80" + acute, {"a", "\xE2", "\x80", acute}},
        {"a mark after a broken sequence", "\xFF" + acute, {"\xFF", acute}},
    };
    for (const auto& c : cases) EXPECT_EQ(characters(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace quorvel::platform
