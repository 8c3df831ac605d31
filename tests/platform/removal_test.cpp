/*
 * Checks that deleting the program's own files never reaches the user's. Each `Folders` object
 * sets up a folder of the program's own beside one of the user's, and the cases plant links,
 * mounts or awkward entries in the first. After the removal calls, the tests look both at what is
 * left in the own folder and at whether the user's files are untouched. The mount test needs root
 * and is skipped otherwise.
 */
#include "platform/removal.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "support/own_and_user_folders.hpp"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

// Lists one level only, and links by their own name. Sorted because a directory is read in no
// particular order.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Folders = test::OwnAndUserFolders;

TEST(Removal, EmptyingAFolderOfOurOwnNeverFollowsALink) {
    // What the user's folder holds at the start of every case. It must read the same afterwards,
    // since a followed link would have deleted from it.
    const std::vector<std::string> user_files = {"keep.txt", "sub", "sub/kept.txt"};
    struct Case {
        const char* name;
        std::function<void(Folders&)> plant;
        // Emptied is `own`, unless the case names another folder.
        std::function<fs::path(Folders&)> folder;
        // Tells a refusal, such as for a link or a folder that cannot be opened, from a folder
        // that was emptied.
        FolderEmptied outcome;
        std::vector<std::string> left;  // in `own` afterwards
    };
    const Case cases[] = {
        {"files and folders, a read-only one with contents among them",
         [](Folders& f) {
             // For a user other than root, entries cannot be removed from a folder of mode 0555,
             // and one of mode 0 cannot even be listed. Emptying therefore has to change the modes
             // on its way down.
             test::write_text(f.own / "a.tmp", "x");
             fs::create_directories(f.own / "deep" / "er" / "still");
             test::write_text(f.own / "deep" / "er" / "still" / "f", "x");
             fs::create_directories(f.own / "locked" / "inner");
             test::write_text(f.own / "locked" / "inner" / "f", "x");
             ::chmod((f.own / "locked" / "inner").c_str(), 0);
             ::chmod((f.own / "locked").c_str(), 0555);
         },
         nullptr, FolderEmptied::emptied, {}},
        {"a link to a folder", [](Folders& f) { fs::create_directory_symlink(f.user, f.own / "link"); }, nullptr,
         FolderEmptied::emptied, {}},
        {"a link to a file deeper inside",
         [](Folders& f) {
             fs::create_directories(f.own / "sub");
             // The link sits one level down, so the rule against following must hold at each step
             // of the descent and not just for the folder's direct entries.
             fs::create_symlink(f.user / "keep.txt", f.own / "sub" / "link");
         },
         nullptr, FolderEmptied::emptied, {}},
        {"a dangling link and a FIFO",
         [](Folders& f) {
             // Neither entry can be handled by opening it: the link leads nowhere, and opening a
             // FIFO may wait for its other end. They have to be unlinked by name.
             fs::create_symlink(f.root / "nowhere", f.own / "dangling");
             ASSERT_EQ(::mkfifo((f.own / "fifo").c_str(), 0600), 0);
         },
         nullptr, FolderEmptied::emptied, {}},
        {"the folder itself a link",
         [](Folders& f) {
             // Shows that `own` stays as it was too, when the folder to be emptied is given as a
             // link to the user's.
             test::write_text(f.own / "mine", "x");
             fs::create_directory_symlink(f.user, f.root / "linked");
         },
         [](Folders& f) { return f.root / "linked"; }, FolderEmptied::is_link, {"mine"}},
        {"a missing folder", [](Folders&) {}, [](Folders& f) { return f.root / "missing"; },
         FolderEmptied::cannot_open, {}},
        {"a file in the folder's place", [](Folders& f) { test::write_text(f.root / "file", "x"); },
         [](Folders& f) { return f.root / "file"; }, FolderEmptied::cannot_open, {}},
    };
    for (const auto& c : cases) {
        Folders f;
        c.plant(f);
        // A `nullptr` in the table makes an empty function, which tests as false and selects
        // `own`.
        const auto folder = c.folder ? c.folder(f) : f.own;
        EXPECT_EQ(empty_own_folder(folder), c.outcome) << c.name;
        EXPECT_EQ(names_in(f.own), c.left) << c.name;
        EXPECT_EQ(f.user_files(), user_files) << c.name;
        // Emptying removes the contents but must leave the folder itself in place. The cases that
        // cannot be opened are exempt because one of them never had a folder.
        EXPECT_TRUE(fs::exists(folder) || c.outcome == FolderEmptied::cannot_open) << c.name;
    }
}

// What is mounted is not ours to empty, whatever it holds: another file
// system, or a folder bound in place from elsewhere on the same one (its
// device does not tell it apart), inside the folder or at the folder itself,
// which is then treated as a link is.
TEST(Removal, EmptyingAFolderLeavesWhatIsMounted) {
    if (::getuid() != 0) GTEST_SKIP() << "mounting needs root (a tmpfs and bind mounts)";
    const auto tmpfs = [](const fs::path& at) { return ::mount("none", at.c_str(), "tmpfs", 0, "size=64k") == 0; };
    // A bind mount shows an existing folder at a second place with the same device number, so
    // comparing devices is not enough to notice it.
    const auto bind = [](const fs::path& from, const fs::path& at) {
        return ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    };
    struct Case {
        const char* name;
        // Mounts what the case needs; the place mounted at, or nothing when
        // mounting failed. Files made after it land in what was mounted.
        std::function<std::optional<fs::path>(Folders&)> mount;
        bool at_the_folder;  // else at "mounted" inside it
    };
    const Case cases[] = {
        {"a tmpfs inside",
         [&](Folders& f) -> std::optional<fs::path> {
             fs::create_directories(f.own / "mounted");
             return tmpfs(f.own / "mounted") ? std::optional(f.own / "mounted") : std::nullopt;
         },
         false},
        {"the user's folder bound inside",
         [&](Folders& f) -> std::optional<fs::path> {
             fs::create_directories(f.own / "mounted");
             return bind(f.user, f.own / "mounted") ? std::optional(f.own / "mounted") : std::nullopt;
         },
         false},
        {"a tmpfs at the folder",
         [&](Folders& f) -> std::optional<fs::path> { return tmpfs(f.own) ? std::optional(f.own) : std::nullopt; },
         true},
        {"the user's folder bound at the folder",
         [&](Folders& f) -> std::optional<fs::path> { return bind(f.user, f.own) ? std::optional(f.own) : std::nullopt; },
         true},
    };
    for (const auto& c : cases) {
        Folders f;
        // Written before the mount on purpose. With a mount inside the folder this file is ours
        // and must go; with a mount over the folder it is hidden beneath and must survive.
        test::write_text(f.own / "ours", "x");
        const auto mounted = c.mount(f);
        if (!mounted) {
            ADD_FAILURE() << c.name << ": mounting failed: " << std::strerror(errno);
            // A mount that fails is reported as a failure of its own case, and the remaining cases
            // still run.
            continue;
        }
        // Made through the mount, so in the bound cases these files land in the user's folder
        // itself. The nested one would catch a removal that spares the top level but descends into
        // folders.
        test::write_text(*mounted / "theirs", "x");
        fs::create_directories(*mounted / "their folder");
        test::write_text(*mounted / "their folder" / "inner", "x");
        const auto in_mounted = names_in(*mounted);

        // A mount at the folder stops the whole call. One inside it is merely passed over, and the
        // outcome still counts as emptied although the mount point stays.
        EXPECT_EQ(empty_own_folder(f.own), c.at_the_folder ? FolderEmptied::is_mount_point : FolderEmptied::emptied)
            << c.name;

        EXPECT_EQ(names_in(*mounted), in_mounted) << c.name;
        EXPECT_EQ(test::read_text(*mounted / "their folder" / "inner"), "x") << c.name;
        if (!c.at_the_folder) {
            // "ours" is gone, so the entries beside the mount were still removed; a folder with
            // something mounted on it remains.
            EXPECT_EQ(names_in(f.own), std::vector<std::string>{"mounted"}) << c.name;
        }
        ::umount2(mounted->c_str(), MNT_DETACH);
        // What was under the mount, and the user's own files, are as they were.
        if (c.at_the_folder) {
            // Visible again only now that the mount is detached. This shows that the refusal came
            // before anything was removed.
            EXPECT_EQ(names_in(f.own), std::vector<std::string>{"ours"}) << c.name;
        }
        EXPECT_TRUE(f.user_folder_whole()) << c.name;
    }
}

// Covers the two calls that remove one entry. `remove_own_entry` takes links and empty folders but
// no folder with contents, and `remove_empty_file` takes only a regular file of zero bytes. A link
// to such a file is refused.
TEST(Removal, SingleEntries) {
    Folders f;
    fs::create_directory_symlink(f.user, f.own / "folder link");
    fs::create_symlink(f.user / "keep.txt", f.own / "file link");
    fs::create_directories(f.own / "empty folder");
    fs::create_directories(f.own / "full folder" / "inner");
    test::write_text(f.own / "empty", "");
    test::write_text(f.own / "full", "x");
    // Gives the link below a target that really is empty, so a check that followed the link would
    // wrongly agree to remove something.
    test::write_text(f.user / "empty", "");
    fs::create_symlink(f.user / "empty", f.own / "link to an empty file");
    struct Case {
        const char* name;
        bool (*remove)(const fs::path&);
        bool removed;
    };
    // All rows work on the same tree in this order. "full folder" can appear twice because the
    // first call must leave it in place.
    const Case cases[] = {
        {"folder link", &remove_own_entry, true},
        {"file link", &remove_own_entry, true},
        {"empty folder", &remove_own_entry, true},
        {"full folder", &remove_own_entry, false},
        {"empty", &remove_empty_file, true},
        {"full", &remove_empty_file, false},
        {"link to an empty file", &remove_empty_file, false},
        {"full folder", &remove_empty_file, false},
    };
    for (const auto& c : cases) {
        // `symlink_status` looks at the link itself, whereas a plain `exists` would follow it and
        // report on the target.
        const bool existed = fs::exists(fs::symlink_status(f.own / c.name));
        EXPECT_EQ(c.remove(f.own / c.name), c.removed && existed) << c.name;
        EXPECT_EQ(fs::exists(fs::symlink_status(f.own / c.name)), existed && !c.removed) << c.name;
    }
    // The targets of all three links are still there, so removing a link took away the link alone.
    EXPECT_EQ(f.user_files(), (std::vector<std::string>{"empty", "keep.txt", "sub", "sub/kept.txt"}));
}

}  // namespace
}  // namespace quorvel::platform
