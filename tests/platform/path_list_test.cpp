/*
 * Checks splitting and joining of path lists, the kind of value PATH holds, in the Windows and
 * POSIX forms, along with two text helpers for trimming and for validating UTF-8. Both splitters
 * keep empty entries, while the joiners differ on an entry they cannot express.
 */
#include "platform/path_list.hpp"

#include <gtest/gtest.h>

#include "platform/path_text.hpp"

namespace quorvel::platform {
namespace {

using List = std::vector<std::string>;

// An empty value is one empty entry, and each separator adds another. Quotes are dropped wherever
// they stand, and a semicolon between them belongs to the entry.
TEST(PathList, WindowsSplit) {
    const std::pair<std::string, List> cases[] = {
        {"", {""}},
        {"C:\\a;C:\\b", {"C:\\a", "C:\\b"}},
        {"C:\\a;", {"C:\\a", ""}},
        {";;", {"", "", ""}},
        {"\"C:\\x;y\";C:\\b", {"C:\\x;y", "C:\\b"}},
        {"C:\\\"quoted\"\\dir", {"C:\\quoted\\dir"}},
    };
    for (const auto& [value, entries] : cases) EXPECT_EQ(split_windows_path_list(value), entries) << value;
}

// An entry with a semicolon is quoted. A quote inside an entry cannot be written in this form, so
// the whole join gives nothing.
TEST(PathList, WindowsJoin) {
    EXPECT_EQ(join_windows_path_list({"C:\\a", "C:\\b", ""}), "C:\\a;C:\\b;");
    EXPECT_EQ(join_windows_path_list({"C:\\x;y", "C:\\b"}), "\"C:\\x;y\";C:\\b");
    EXPECT_EQ(join_windows_path_list({"C:\\a", "C:\\say\"hi\""}), std::nullopt);
    // What a split gives back joins to an equivalent list.
    EXPECT_EQ(split_windows_path_list(*join_windows_path_list({"C:\\x;y", ""})), (List{"C:\\x;y", ""}));
}

// This form has no quoting, so quotes are ordinary characters. An entry with a colon would be
// split in two when read back, so it is left out and the others are still joined.
TEST(PathList, PosixForm) {
    EXPECT_EQ(split_posix_path_list(""), List{""});
    EXPECT_EQ(split_posix_path_list("/a:/b:"), (List{"/a", "/b", ""}));
    EXPECT_EQ(join_posix_path_list({"/a", "/b", ""}), "/a:/b:");
    EXPECT_EQ(join_posix_path_list({"/a", "/odd:dir", "/b\"q\""}), "/a:/b\"q\"");
}

TEST(TextRules, TrimWhiteSpaceAndUtf8) {
    EXPECT_EQ(trim_white_space(" \t\r\n\xC2\x85x y\xE2\x80\xA8\xE3\x80\x80"), "x y");
    EXPECT_EQ(trim_white_space("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // a byte-order mark is no blank
    EXPECT_EQ(trim_white_space("\xC2\xA0"), "");
    EXPECT_TRUE(is_utf8("caf\xC3\xA9 \xEF\xBF\xBD"));
    EXPECT_FALSE(is_utf8("caf\xC3"));
    EXPECT_FALSE(is_utf8("\xED\xA0\x80"));  // an encoded surrogate
}

}  // namespace
}  // namespace quorvel::platform
