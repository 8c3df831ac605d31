#include "platform/path_text.hpp"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(PathText, Utf8LossyReplacesEachBrokenSequence) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain/ascii", "plain/ascii"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + fffd + "b"},
        {"\xC0\xAF", fffd + fffd},                 // overlong
        {"\xED\xA0\x80", fffd + fffd + fffd},      // encoded surrogate
        {"\xE2\x82", fffd},                        // cut short at the end
        {"\xE2\x82x", fffd + "x"},                 // cut short in the middle
        {"\xF0\x9F\x98", fffd},                    // four bytes cut short: one part
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(utf8_lossy(input), expected) << input;
}

TEST(PathText, Utf16LossyReplacesUnpairedSurrogates) {
    EXPECT_EQ(utf16_lossy(u"C:\\x"), "C:\\x");
    EXPECT_EQ(utf16_lossy(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16_lossy(std::u16string(1, char16_t(0xD83D)) + u"a"), fffd + "a");
    EXPECT_EQ(utf16_lossy(std::u16string(1, char16_t(0xDE00))), fffd);
}

TEST(PathText, CountsScalarValuesNotBytes) {
    EXPECT_EQ(utf8_scalar_count(""), 0u);
    EXPECT_EQ(utf8_scalar_count("ab\xC3\xA9\xF0\x9F\x98\x80"), 4u);
}

TEST(PathText, PathsRoundTripThroughUtf8) {
    EXPECT_EQ(path_text(path_from_utf8("/tmp/caf\xC3\xA9")), "/tmp/caf\xC3\xA9");
    // What the system lets a path hold that is not Unicode: stray bytes on
    // Linux, an unpaired surrogate on Windows.
    using Native = std::filesystem::path::string_type;
    const auto stray = static_cast<Native::value_type>(sizeof(Native::value_type) == 1 ? 0xFF : 0xD800);
    const Native ill_formed{'/', 't', 'm', 'p', '/', stray};
    EXPECT_EQ(path_text(std::filesystem::path(ill_formed)), "/tmp/" + fffd);
}

}  // namespace
}  // namespace quorvel::platform
