/*
 * Checks how a proposed download name becomes a free path in the download folder. split_file_name
 * and base_stem take the name apart and drop a copy number, and choose_download_path then tries
 * the plain name, the names numbered from (2) to (999) and last names holding the time, asking a
 * callback whether each is taken. Names are also cut to a length limit, counted in bytes or UTF-16
 * units. Most cases use a callback over a list of names, so they need no real folder and can test
 * both platforms' limits on either one.
 */
#include "downloads/download_names.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::downloads {
namespace {

// The extension starts at the last dot, but a dot that opens the name starts none: ".env" is all
// stem. "a." has an empty extension, which differs from having none, so the dot can be put back
// later.
TEST(DownloadNames, SplitAndBaseStem) {
    struct Case {
        const char* name;
        const char* stem;
        std::optional<std::string> extension;
        // What base_stem leaves. It takes off one space and a number in parentheses, with any
        // spaces after it, but only when something other than a space stands before: "(7)" and "
        // (3)" stay whole. The digits may run past what an integer holds.
        const char* base;
    } cases[] = {
        {"Clip.mp4", "Clip", "mp4", "Clip"},
        {"Clip (2).mp4", "Clip (2)", "mp4", "Clip"},
        {"Clip  (2).mp4", "Clip  (2)", "mp4", "Clip "},
        {"Clip (2) .mp4", "Clip (2) ", "mp4", "Clip"},
        {"Clip (2a).mp4", "Clip (2a)", "mp4", "Clip (2a)"},
        {"Clip ().mp4", "Clip ()", "mp4", "Clip ()"},
        {"(7).mp4", "(7)", "mp4", "(7)"},
        {" (3).mp4", " (3)", "mp4", " (3)"},
        {"Clip (99999999999999999999999).mp4", "Clip (99999999999999999999999)", "mp4", "Clip"},
        {"archive.tar.gz", "archive.tar", "gz", "archive.tar"},
        {".env", ".env", std::nullopt, ".env"},
        {"README", "README", std::nullopt, "README"},
        {"a.", "a", "", "a"},
    };
    for (const auto& c : cases) {
        const auto parts = split_file_name(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
        // base_stem gets the stem, not the whole name; with ".mp4" still attached the number would
        // not be at the end.
        EXPECT_EQ(base_stem(parts.stem), c.base) << c.name;
    }
}

// A folder holding some names; the chosen name for each proposal.
TEST(DownloadNames, ChoosesTheFirstFreeNameInTheFolder) {
    test::TempDir folder;
    for (const char* existing : {"Clip.mp4", "archive.tar.gz", "README", ".env", "a.", "Taken (2).mp4"}) {
        test::write_text(folder / existing, "x");
    }
    // With "Taken (2).mp4" above, this makes the search go on to (3).
    test::write_text(folder / "Taken.mp4", "x");
    std::filesystem::create_directories(folder / "Folder.mp4");  // a folder takes the name too
    // Takes the fixed name used when a proposal names no file, so the last two cases must get its
    // second form.
    std::filesystem::create_directories(folder / "quorvel-download");
    // symlink_status does not follow links, so a link to nothing still takes its name. An error
    // other than a missing file also counts as taken, as the type is then not not_found.
    const auto on_disk = [](const std::filesystem::path& p) {
        std::error_code error;
        return std::filesystem::symlink_status(p, error).type() != std::filesystem::file_type::not_found;
    };
    // A copy number in the proposal is dropped before the search. "Fresh (2).mp4" therefore
    // becomes "Fresh.mp4", and "Clip (5).mp4" becomes "Clip (2).mp4", the first free one, instead
    // of going on from 5.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/x/Downloads/Fresh.mp4", "Fresh.mp4"},
        {"/home/x/Downloads/Fresh (2).mp4", "Fresh.mp4"},
        {"/home/x/Downloads/Clip.mp4", "Clip (2).mp4"},
        {"/home/x/Downloads/Clip (5).mp4", "Clip (2).mp4"},
        {"/home/x/Downloads/Taken.mp4", "Taken (3).mp4"},
        {"/home/x/Downloads/Folder.mp4", "Folder (2).mp4"},
        {"/home/x/Downloads/archive.tar.gz", "archive.tar (2).gz"},
        {"/home/x/Downloads/README", "README (2)"},
        {"/home/x/Downloads/.env", ".env (2)"},
        {"/home/x/Downloads/a.", "a (2)."},
        {"/home/x/Downloads/", "quorvel-download (2)"},
        {"/home/x/Downloads/..", "quorvel-download (2)"},
    };
    for (const auto& [proposed, expected] : cases) {
        // Only the last part of the proposal is used: the result lies in the given folder, never
        // in /home/x/Downloads.
        EXPECT_EQ(choose_download_path(folder.path(), proposed, on_disk), folder / expected) << proposed;
    }
}

TEST(DownloadNames, NeverAnExistingOrReservedName) {
    const std::filesystem::path folder = "/downloads";
    std::set<std::filesystem::path> taken = {folder / "Clip.mp4"};
    // With the plain name this takes every numbered candidate, so the search must fall back on
    // names with the time.
    for (int i = 2; i <= 999; ++i) taken.insert(folder / ("Clip (" + std::to_string(i) + ").mp4"));
    const auto is_taken = [&](const std::filesystem::path& p) { return taken.count(p) != 0; };
    const auto first = choose_download_path(folder, "Clip.mp4", is_taken).value();
    EXPECT_EQ(taken.count(first), 0u);
    EXPECT_EQ(first.extension(), ".mp4");
    EXPECT_TRUE(first.filename().string().starts_with("Clip (")) << first;
    // The second call may come within the same tick of the clock, so the time alone need not tell
    // the two names apart.
    taken.insert(first);
    const auto second = choose_download_path(folder, "Clip.mp4", is_taken).value();
    EXPECT_NE(second, first);
    EXPECT_EQ(taken.count(second), 0u);
}

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Every name chosen fits the file system's limit, counted the way that file
// system counts: bytes on Linux, UTF-16 units on Windows.
TEST(DownloadNames, LongNamesAreCutToFitTheFileSystem) {
    using platform::NameUnit;
    const platform::FileNameLimit linux_limit{255, NameUnit::Utf8Bytes};
    const platform::FileNameLimit windows_limit{255, NameUnit::Utf16Units};
    const std::string han = "\xE5\x89\xAA";        // one character, 3 bytes, 1 unit
    const std::string clapper = "\xF0\x9F\x8E\xAC";  // one character, 4 bytes, 2 units
    // With ".mp4" this makes 253 bytes, two under the limit. A copy number such as " (2)" needs
    // four more, so the stem loses two letters and becomes 247.
    const std::string a249 = repeat("a", 249);
    // Characters as a reader sees them: a letter with its marks, a family of
    // people joined by zero-width joiners, a flag of two regional indicators,
    // a hand with its skin tone, a Hangul syllable of three jamo.
    const std::string accent = "\xCC\x81";                           // U+0301, 2 bytes, 1 unit
    const std::string accented = "e" + repeat(accent, 5);              // 11 bytes, 6 units
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 18 bytes
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";     // 8 bytes, 4 units
    const std::string hand = "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD";     // 8 bytes, 4 units
    const std::string jamo = "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8";  // 9 bytes, 3 units
    // Both suffixes have 11 characters, so 255 - 11 = 244 bytes or units are left for the name
    // itself.
    const platform::FileNameLimit linux_part = leaving_room_for(linux_limit, ".wkdownload");
    const platform::FileNameLimit windows_part = leaving_room_for(windows_limit, ".crdownload");
    // taken lists the names already in the folder, and note says in a failure which row it was.
    struct Case {
        std::string note;
        std::string proposed;
        std::vector<std::string> taken;
        platform::FileNameLimit limit;
        std::string expected;
    };
    // The expected counts follow from the limit less the extension. 180 Han characters: (255 - 4)
    // / 3 gives 83, or 253 bytes with ".mp4". 130 clappers on Windows: 125 pairs and ".mp4" are
    // 254 units, and one more would be 256. Accented letters with 244 bytes: 21 x 11 + 4 = 235,
    // while 22 would need 246. The lone letter with 200 marks cannot be kept whole, so it gets 1 +
    // 119 x 2 + 4 = 243 bytes.
    const Case cases[] = {
        {"a title of 180 Han characters", repeat(han, 180) + ".mp4", {}, linux_limit, repeat(han, 83) + ".mp4"},
        {"the same on Windows fits", repeat(han, 180) + ".mp4", {}, windows_limit, repeat(han, 180) + ".mp4"},
        {"a 253-byte name fits", a249 + ".mp4", {}, linux_limit, a249 + ".mp4"},
        {"its second download keeps the number", a249 + ".mp4", {a249 + ".mp4"}, linux_limit,
         repeat("a", 247) + " (2).mp4"},
        {"its third one too", a249 + ".mp4", {a249 + ".mp4", repeat("a", 247) + " (2).mp4"}, linux_limit,
         repeat("a", 247) + " (3).mp4"},
        {"a cut name the web view numbered", repeat("a", 300) + " (4).mp4", {}, linux_limit, repeat("a", 251) + ".mp4"},
        {"pairs are never split on Windows", repeat(clapper, 130) + ".mp4", {}, windows_limit,
         repeat(clapper, 125) + ".mp4"},
        {"nor characters on Linux", repeat(clapper, 100) + ".mp4", {}, linux_limit, repeat(clapper, 62) + ".mp4"},
        {"one byte short of a character", repeat("a", 250) + clapper + ".mp4", {}, linux_limit,
         repeat("a", 250) + ".mp4"},
        {"no extension", repeat("b", 300), {}, linux_limit, repeat("b", 255)},
        {"no extension, numbered", repeat("b", 300), {repeat("b", 255)}, linux_limit, repeat("b", 251) + " (2)"},
        {"an extension longer than the limit", "a." + repeat("x", 300), {}, linux_limit, "a." + repeat("x", 253)},
        {"a line feed", "Clip\nTitle.mp4", {}, linux_limit, "Clip Title.mp4"},
        {"a run of control characters", "a\r\n\t\x7F\x01" "b.txt", {}, linux_limit, "a b.txt"},
        {"a control character in the extension", "a.t\x1Bxt", {}, linux_limit, "a.t xt"},
        {"a letter keeps all its marks", repeat(accented, 30) + ".mp4", {}, linux_part, repeat(accented, 21) + ".mp4"},
        {"on Windows too", "ab" + repeat(accented, 50) + ".mp4", {}, windows_part, "ab" + repeat(accented, 39) + ".mp4"},
        {"a numbered name too", repeat(accented, 30) + ".mp4", {repeat(accented, 21) + ".mp4"}, linux_part,
         repeat(accented, 21) + " (2).mp4"},
        {"people joined into one family", "a" + repeat(family, 20) + ".mp4", {}, linux_part,
         "a" + repeat(family, 13) + ".mp4"},
        {"a flag stays whole", "ab" + repeat(flag, 40) + ".mp4", {}, linux_part, "ab" + repeat(flag, 29) + ".mp4"},
        {"a hand keeps its skin tone", "abc" + repeat(hand, 40) + ".mp4", {}, linux_part,
         "abc" + repeat(hand, 29) + ".mp4"},
        {"a syllable of jamo stays whole", repeat(jamo, 40) + ".mp4", {}, linux_part, repeat(jamo, 26) + ".mp4"},
        {"a letter with more marks than fit is cut between its marks", "e" + repeat(accent, 200) + ".mp4", {},
         linux_part, "e" + repeat(accent, 119) + ".mp4"},
    };
    const std::filesystem::path folder = "/downloads";
    for (const auto& c : cases) {
        // Compares whole paths, so a candidate in another folder would not count as taken.
        const auto is_taken = [&](const std::filesystem::path& p) {
            for (const auto& name : c.taken) {
                if (p == folder / platform::path_from_utf8(name)) return true;
            }
            return false;
        };
        // value() throws if no name was found, which fails the case.
        const auto chosen =
            choose_download_path(folder, folder / platform::path_from_utf8(c.proposed), is_taken, c.limit).value();
        EXPECT_EQ(chosen.parent_path(), folder) << c.note;
        const std::string name = platform::path_text(chosen.filename());
        EXPECT_EQ(name, c.expected) << c.note;
        // Checks the limit apart from the expected text, so a wrong expectation in a row cannot
        // hide a name that is too long.
        EXPECT_LE(name_length(name, c.limit.unit), c.limit.most) << c.note;
    }
}

// The web view writes a download first under its name with a suffix of its
// own added: every name chosen, numbered ones included, leaves room for it,
// under both platforms' rules. Names that say nothing get the fixed name.
TEST(DownloadNames, NamesLeaveRoomForTheWebViewsPartFile) {
    using platform::NameUnit;
    struct Platform {
        const char* name;
        platform::FileNameLimit limit;
        const char* part_suffix;
    };
    const Platform platforms[] = {
        {"Linux, WebKitGTK", {255, NameUnit::Utf8Bytes}, ".wkdownload"},
        {"Windows, WebView2", {255, NameUnit::Utf16Units}, ".crdownload"},
    };
    const std::string han = "\xE5\x89\xAA";
    const std::string clapper = "\xF0\x9F\x8E\xAC";
    std::vector<std::pair<std::string, std::string>> names;  // what, proposed name
    // The sweep goes across 244 bytes, the most that leaves room for the part file on Linux, and
    // ends at the full limit of 255. The remainder of the division varies, so cuts fall at
    // different places within a character.
    for (std::size_t bytes = 240; bytes <= 255; ++bytes) {
        // Han characters up to `bytes` with ".mp4" and what ASCII fills up.
        const std::size_t count = (bytes - 4) / 3;
        // For 255 bytes: count is 251 / 3 = 83, which is 249 bytes, then two letters "a" and
        // ".mp4" fill the rest.
        names.emplace_back(std::to_string(bytes) + " bytes of Han",
                           repeat(han, count) + repeat("a", bytes - 4 - count * 3) + ".mp4");
    }
    names.emplace_back("100 Han characters", repeat(han, 100) + ".mp4");
    // 62 emoji with ".mp4" are 252 bytes: within the plain limit, but too long once the suffix is
    // added. On Windows they are only 128 units and stay whole.
    names.emplace_back("62 emoji", repeat(clapper, 62) + ".mp4");
    // Too long on both platforms: 524 bytes, or 264 units.
    names.emplace_back("130 emoji", repeat(clapper, 130) + ".mp4");
    // Nameless once the web view's copy number is taken off, too; the fuzz
    // stage found the first (its seed keeps the whole input).
    for (const char* nameless : {"..", ".", "....", " ", "", ". .", ". (17).", ". (2)", " . (3) .  "}) {
        // The loop below compares with this label to know that the fixed name is expected, so the
        // two texts must stay the same.
        names.emplace_back("nameless", nameless);
    }
    const std::filesystem::path folder = "/downloads";
    for (const auto& p : platforms) {
        for (const auto& [what, proposed] : names) {
            // Starts empty for each name, so results for one proposal do not affect the next.
            std::set<std::filesystem::path> on_disk;
            // The second round proposes the same name again while the first is on disk, which
            // forces a numbered name and checks that the number fits as well.
            for (int download = 1; download <= 2; ++download) {
                const auto chosen =
                    choose_download_path(folder, folder / platform::path_from_utf8(proposed),
                                         [&](const std::filesystem::path& path) { return on_disk.count(path) != 0; },
                                         leaving_room_for(p.limit, p.part_suffix));
                // Must stop the test here, as chosen is dereferenced below.
                ASSERT_TRUE(chosen.has_value()) << p.name << ", " << what;
                EXPECT_EQ(chosen->parent_path(), folder) << p.name << ", " << what;
                const std::string name = platform::path_text(chosen->filename());
                // The suffix is added back and the sum held against the full limit, not the
                // reduced one that the search was given.
                EXPECT_LE(name_length(name + p.part_suffix, p.limit.unit), p.limit.most)
                    << p.name << ", " << what << ", download " << download << ": " << name;
                EXPECT_FALSE(is_nameless(name)) << p.name << ", " << what;
                if (what == "nameless") {
                    EXPECT_EQ(name, download == 1 ? "quorvel-download" : "quorvel-download (2)") << p.name;
                } else {
                    // Cutting shortens the stem; the extension must survive it.
                    EXPECT_TRUE(name.ends_with(".mp4")) << p.name << ", " << what;
                }
                // insert reports false for a path already in the set, that is, one chosen in the
                // first round.
                EXPECT_TRUE(on_disk.insert(*chosen).second) << p.name << ", " << what << ": chosen twice";
            }
        }
    }
}

TEST(DownloadNames, NamesFitEvenWhenEveryNumberIsTaken) {
    const platform::FileNameLimit limit{255, platform::NameUnit::Utf8Bytes};
    const std::filesystem::path folder = "/downloads";
    // 252 letters and ".mp4" make 256 bytes, one over the limit, so even the plain name has to be
    // cut before anything is added.
    const std::string stem(252, 'c');
    // The callback calls every name without a hyphen taken. That rules out the plain and the
    // numbered names and lets the first one with the time through.
    const auto chosen = choose_download_path(folder, folder / (stem + ".mp4"),
                                             [](const std::filesystem::path& p) {
                                                 // Only a name with the time in it is free.
                                                 return p.filename().string().find('-') == std::string::npos;
                                             },
                                             limit)
                            .value();
    EXPECT_LE(chosen.filename().string().size(), 255u) << chosen;
    // The time stands in parentheses before the extension, and the cut must leave that part whole.
    EXPECT_TRUE(chosen.filename().string().ends_with(").mp4")) << chosen;
}

// A folder where every name looks taken (as one whose path the system reads
// as another folder did) ends the search with no name; it never spins.
TEST(DownloadNames, WhenEveryNameIsTakenTheSearchEnds) {
    // Counts the callback's calls, which shows both that the search ends and how many candidates
    // it tried.
    std::size_t asked = 0;
    const auto chosen = choose_download_path("/downloads", "Clip.mp4", [&](const std::filesystem::path&) {
        ++asked;
        return true;
    });
    EXPECT_EQ(chosen, std::nullopt);
    // The name, the numbered names and the names with the time.
    EXPECT_EQ(asked, 1u + 998u + static_cast<std::size_t>(kMostCopyNumber));
}

}  // namespace
}  // namespace quorvel::downloads
