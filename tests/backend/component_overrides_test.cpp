/*
 * Checks how lines of `key=value` text become the two optional paths, backend and runtime, and
 * that the same format is read from components/active.txt below the data folder.
 */
#include "backend/component_overrides.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quorvel::backend {
namespace {

// Shows a missing path as "(none)", so that it cannot be mistaken for a path that is present but
// empty.
std::string text_of(const std::optional<std::filesystem::path>& path) { return path ? path->string() : "(none)"; }

TEST(ComponentOverrides, ParsesLines) {
    struct Case {
        const char* name;
        std::string text;
        std::string backend;
        std::string runtime;
    };
    // Each row gives the text and the path expected for each key. In "backend = C:\\a=b" the first
    // equals sign ends the key and the second stays in the value, and the blanks around both are
    // trimmed. The byte-order mark stands in a literal of its own because a hex escape takes in
    // all hex digits that follow, and the b of "backend" is one.
    const Case cases[] = {
        {"both keys", "backend=/opt/b\nruntime=/opt/r\n", "/opt/b", "/opt/r"},
        {"no value", "backend=\n", "(none)", "(none)"},
        {"blank value keeps the earlier one", "backend=/a\nbackend=   \n", "/a", "(none)"},
        {"key with letter case", "Backend=/a\nRUNTIME=/r", "(none)", "(none)"},
        {"split at the first equals sign", "backend = C:\\a=b", "C:\\a=b", "(none)"},
        {"last value wins", "backend=/one\nbackend=/two", "/two", "(none)"},
        {"comment after blanks", "   #backend=/x\n", "(none)", "(none)"},
        {"line without equals sign", "backend /x\n", "(none)", "(none)"},
        {"CR LF line ends", "backend=/a\r\nruntime=/r\r\n", "/a", "/r"},
        {"last line without a line end", "runtime=/r", "(none)", "/r"},
        {"Unicode blanks trimmed", "\xC2\xA0 backend\xE3\x80\x80=\t/a\xE2\x80\x83", "/a", "(none)"},
        {"byte-order mark belongs to the first line", "\xEF\xBB\xBF" "backend=/a\nruntime=/r", "(none)", "/r"},
        {"invalid UTF-8 anywhere drops everything", "backend=/a\nruntime=/r\xFF\n", "(none)", "(none)"},
        {"other keys ignored", "python=/p\nbackend=/b", "/b", "(none)"},
    };
    for (const auto& c : cases) {
        const auto overrides = parse_component_overrides(c.text);
        EXPECT_EQ(text_of(overrides.backend), c.backend) << c.name;
        EXPECT_EQ(text_of(overrides.runtime), c.runtime) << c.name;
    }
}

TEST(ComponentOverrides, ReadsTheFileOfTheDataFolder) {
    test::TempDir data;
    // Neither the folder nor the file exists yet, which must read as no override.
    EXPECT_FALSE(read_component_overrides(data.path()).backend);
    std::filesystem::create_directories(data / "components");
    test::write_text(data / "components" / "active.txt", "backend=/opt/quorvel/backend\n");
    EXPECT_EQ(text_of(read_component_overrides(data.path()).backend), "/opt/quorvel/backend");
}

}  // namespace
}  // namespace quorvel::backend
