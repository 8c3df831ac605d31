/*
 * Tests the start of the backend process, from choosing the program and its PATH to the lines the
 * shell logs. Most tests build a fresh Site, arrange its folders, settings and slot, call
 * start_backend on the site's scope and record, and then look at three things: the process in the
 * slot, what the fake backend wrote down about its own start, and the log. The fake writes its
 * record after it has been launched, so a test waits for that record before it reads arguments or
 * environment from it. The functions that choose the program, build the PATH and word the low-disk
 * line are also called directly, with tables of cases.
 */
#include "backend/backend_launch.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "backend/backend_site.hpp"
#include "backend/backend_stop.hpp"
#include "platform/program_names.hpp"
#include "support/scoped_locale.hpp"

namespace quorvel::backend {
namespace {

using namespace std::chrono_literals;
using test::Site;

// The file name of the shipped program, with the target triple at its end. A folder may also hold
// the plain name `backend_api`, which is looked for first.
const std::string kBundled = "backend_api-" + std::string(platform::target_triple());

// The "=" belongs to the prefix looked for, so asking for TMP does not match an entry such as
// TMPDIR=/x. For "PATH=/bin" the cut is at 4 + 1, which leaves "/bin".
std::string env_entry(const Site& site, const std::string& name) {
    for (const auto& entry : site.recorded("env")) {
        if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
    }
    // Keeps a variable that is missing apart from one that is set to nothing, which gives an empty
    // string.
    return "(unset)";
}

// Waits until the fake in the record's slot has written its record file.
bool recorded_by_slot(Site& site) {
    // Comparing process ids, not just looking for a record, keeps a record written by some other
    // fake from passing. With no process in the slot and nothing recorded both sides are -1, so
    // the slot is checked as well where it could be empty.
    return test::eventually([&] { return site.recorded_pid() == test::slot_pid(site.record); });
}

// Lies under the resource folder, not the data folder, and has to be the very path the backend
// gets as TEMP and TMP.
std::filesystem::path scratch(const Site& site) { return site.scope.resource / "quorvel-temp"; }

// Lists the top level only, in no fixed order, so a test that compares the result puts at most one
// entry there. A missing folder throws and so fails the test; it is not taken for an empty one.
std::vector<std::string> scratch_entries(const Site& site) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch(site))) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(BackendLaunch, StartsTheShippedBackendWithItsCommand) {
    Site site;
    site.ship_backend();
    // A fixed value, so that the whole PATH of the child can be written out below.
    site.env.set("PATH", "/usr/bin:/bin");
    // Leftovers of an earlier backend; the link's target is not ours to empty.
    std::filesystem::create_directories(scratch(site) / "sub" / "deeper");
    test::write_text(scratch(site) / "old.tmp", "x");
    test::write_text(scratch(site) / "sub" / "deeper" / "file", "x");
    // With mode 0555 an ordinary user cannot remove `inner` from its parent, so the emptying has
    // to restore the write permission first. Root is not held back by the mode.
    std::filesystem::create_directories(scratch(site) / "locked" / "inner");
    ::chmod((scratch(site) / "locked").c_str(), 0555);
    std::filesystem::create_directories(site.root / "outside");
    test::write_text(site.root / "outside" / "keep.txt", "x");
    std::filesystem::create_directory_symlink(site.root / "outside", scratch(site) / "link");

    start_backend(site.scope, site.record);

    ASSERT_NE(test::slot_pid(site.record), -1) << site.log();
    EXPECT_TRUE(site.record.started_at.lock()->has_value());
    ASSERT_TRUE(recorded_by_slot(site));
    const auto& data = site.scope.data;
    // The default command has no arguments of its own, so these two are what the start adds.
    EXPECT_EQ(site.recorded("arg"), (std::vector<std::string>{"--port", std::to_string(site.port())}));
    EXPECT_EQ(site.recorded("cwd"), std::vector<std::string>{data.string()});
    EXPECT_EQ(env_entry(site, "PATH"), (data / "ffmpeg").string() + ":" + (data / "bin").string() + ":/usr/bin:/bin");
    EXPECT_EQ(env_entry(site, "TEMP"), scratch(site).string());
    EXPECT_EQ(env_entry(site, "TMP"), scratch(site).string());
    EXPECT_EQ(env_entry(site, "ZKPT_APP_DIR"), data.string());
    EXPECT_TRUE(site.wait_listening());

    EXPECT_TRUE(scratch_entries(site).empty());
    EXPECT_TRUE(std::filesystem::exists(site.root / "outside" / "keep.txt"));
    // A start that goes well writes nothing, so a complaint about a leftover that could not be
    // removed would show here.
    EXPECT_EQ(site.log(), "");
}

// A user who moved the scratch folder to another drive by leaving a link in
// its place, or by mounting a file system or binding another folder there,
// keeps what that place holds: the backend still gets the scratch folder as
// its TEMP, and the log says why nothing was emptied.
TEST(BackendLaunch, AScratchFolderThatLeadsElsewhereIsUsedButNotEmptied) {
    struct Case {
        const char* name;
        // Puts `elsewhere` in the scratch folder's place; false when the
        // system refused.
        std::function<bool(const std::filesystem::path& elsewhere, const std::filesystem::path& scratch)> place;
        // Such a case needs root, and its mount has to be taken down at the end.
        bool mounted;
        // The log line's text after the scratch path, hence the leading space.
        std::string why;
    };
    const Case cases[] = {
        {"a link",
         [](const auto& elsewhere, const auto& scratch) {
             std::filesystem::create_directory_symlink(elsewhere, scratch);
             return true;
         },
         false, " is a link; what it leads to is not emptied"},
        {"another folder bound there",
         [](const auto& elsewhere, const auto& scratch) {
             std::filesystem::create_directories(scratch);
             // A bind within one file system shows the same device number on both sides, so
             // comparing the folder's device with its parent's does not reveal this mount. That is
             // why it is a case apart from the tmpfs.
             return ::mount(elsewhere.c_str(), scratch.c_str(), nullptr, MS_BIND, nullptr) == 0;
         },
         true, " is a mount point; what is mounted there is not emptied"},
        {"a tmpfs mounted there",
         [](const auto& elsewhere, const auto& scratch) {
             std::filesystem::create_directories(scratch);
             // A new tmpfs is empty and hides what lay in the folder, so the files are copied in
             // after the mount; copied before, they would be out of sight beneath it.
             if (::mount("none", scratch.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
             // What the test looks for afterwards lies in the tmpfs.
             std::filesystem::copy(elsewhere, scratch, std::filesystem::copy_options::recursive);
             return true;
         },
         true, " is a mount point; what is mounted there is not emptied"},
    };
    for (const auto& c : cases) {
        // Leaves out one case and goes on. GTEST_SKIP would return from the whole test and lose
        // the link case, which needs no root.
        if (c.mounted && ::getuid() != 0) {
            std::printf("skipped \"%s\": mounting needs root\n", c.name);
            continue;
        }
        Site site;
        site.ship_backend();
        site.scope.settings.low_disk_bytes = 0;  // a small tmpfs is not what is looked at
        const auto elsewhere = site.root / "other drive" / "temp";
        std::filesystem::create_directories(elsewhere / "sub");
        test::write_text(elsewhere / "keep.txt", "x");
        test::write_text(elsewhere / "sub" / "inner.txt", "x");
        if (!c.place(elsewhere, scratch(site))) {
            ADD_FAILURE() << c.name << ": " << std::strerror(errno);
            continue;
        }

        start_backend(site.scope, site.record);

        EXPECT_TRUE(recorded_by_slot(site)) << c.name << ": " << site.log();
        // TEMP names the scratch folder itself, not the place a link there leads to.
        EXPECT_EQ(env_entry(site, "TEMP"), scratch(site).string()) << c.name;
        EXPECT_EQ(test::read_text(scratch(site) / "keep.txt"), "x") << c.name;
        EXPECT_EQ(test::read_text(scratch(site) / "sub" / "inner.txt"), "x") << c.name;
        EXPECT_FALSE(std::filesystem::exists(scratch(site) / ".quorvel-write-test")) << c.name;
        EXPECT_EQ(site.log_lines(), std::vector<std::string>{"[shell] the scratch folder " + scratch(site).string() + c.why})
            << c.name;
        // The backend works in the folder: it ends before the mount goes.
        stop_backend(site.record, site.scope.settings);
        // MNT_DETACH takes the mount out of the tree at once, even while something still uses it.
        // The check below then reads the files in their own place: for the link and the bind these
        // are the ones seen through the scratch folder, for the tmpfs the originals of the copy.
        if (c.mounted) ::umount2(scratch(site).c_str(), MNT_DETACH);
        EXPECT_EQ(test::read_text(elsewhere / "keep.txt"), "x") << c.name;
    }
}

// The order is runtime, the two tool folders, then the inherited text. `data` is never created
// here, so the tool folders are listed whether or not they exist, while the runtime must be an
// existing folder.
TEST(BackendLaunch, PathValue) {
    test::TempDir root;
    const auto data = root / "data";
    const auto runtime = root / "runtime";
    std::filesystem::create_directories(runtime);
    test::write_text(root / "file", "x");
    // The folder exists, so only the colon in its name can keep it out of the list.
    std::filesystem::create_directories(root / "odd:dir");
    const std::string tools = (data / "ffmpeg").string() + ":" + (data / "bin").string();
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> runtime;
        std::optional<std::string> inherited;
        std::string expected;
    };
    // The inherited text is joined on behind one colon and not taken apart: ":/bin:" gives tools +
    // ":" + ":/bin:", that is tools + "::/bin:". No inherited PATH counts as an empty text, so the
    // colon still stands at the end.
    const Case cases[] = {
        {"runtime folder first", runtime, "/usr/bin", runtime.string() + ":" + tools + ":/usr/bin"},
        {"runtime that is a file left off", root / "file", "/usr/bin", tools + ":/usr/bin"},
        {"missing runtime left off", root / "missing", "/usr/bin", tools + ":/usr/bin"},
        {"no PATH in the shell: an empty last entry", std::nullopt, std::nullopt, tools + ":"},
        {"empty entries kept", std::nullopt, ":/bin:", tools + "::/bin:"},
        {"entry with the separator cannot be written", root / "odd:dir", "/bin", tools + ":/bin"},
        {"double quote is plain text here", std::nullopt, "/say\"hi\"", tools + ":/say\"hi\""},
    };
    for (const auto& c : cases) EXPECT_EQ(backend_path_value(c.runtime, data, c.inherited), c.expected) << c.name;
}

TEST(BackendLaunch, OverridesChooseTheProgramAndPath) {
    Site site;
    site.env.unset("PATH");
    const auto custom = site.root / "custom";
    std::filesystem::create_directories(custom);
    // Only the bundled name is put in the folder, so the override has to find the program by its
    // second name. Nothing is shipped in this site, so there is no default program to fall back
    // on.
    std::filesystem::copy_file(test::fake_backend_program(), custom / kBundled);
    const auto runtime = site.root / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(site.scope.data / "components");
    // Covers a comment line, spaces around "=" as well as none, and CRLF line ends. A carriage
    // return left on a value would make it a path that does not exist.
    test::write_text(site.scope.data / "components" / "active.txt",
                     "# chosen by hand\r\nbackend = " + custom.string() + "\r\nruntime=" + runtime.string() + "\r\n");

    start_backend(site.scope, site.record);

    ASSERT_TRUE(recorded_by_slot(site)) << site.log();
    // The kernel's own link to the running file, so this shows which program was really started.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(site.recorded_pid()) + "/exe"), custom / kBundled);
    const auto& data = site.scope.data;
    EXPECT_EQ(env_entry(site, "PATH"), runtime.string() + ":" + (data / "ffmpeg").string() + ":" + (data / "bin").string() + ":");
}

TEST(BackendLaunch, ProgramChoice) {
    test::TempDir root;
    const auto resource = root / "app";
    std::filesystem::create_directories(resource);
    const auto only_bundled = root / "only-bundled";
    std::filesystem::create_directories(only_bundled);
    test::write_text(only_bundled / kBundled, "x");
    const auto both = root / "both";
    std::filesystem::create_directories(both);
    test::write_text(both / "backend_api", "x");
    test::write_text(both / kBundled, "x");
    test::write_text(root / "program", "x");
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> backend;
        std::filesystem::path expected;
    };
    // A file is taken as it is, a folder is searched for `backend_api` and then for the bundled
    // name, and a missing path counts as no override. Nothing lies in `resource` yet, so the
    // default is answered without a check that it exists; a missing program shows only when it is
    // spawned.
    const Case cases[] = {
        {"no override", std::nullopt, resource / kBundled},
        {"a file", root / "program", root / "program"},
        {"a folder with both names", both, both / "backend_api"},
        {"a folder with the bundled name only", only_bundled, only_bundled / kBundled},
        {"a missing path", root / "missing", resource / kBundled},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_backend_program(ComponentOverrides{c.backend, std::nullopt}, resource), c.expected) << c.name;
    }
    // The shipped name wins whatever kind of entry it is.
    std::filesystem::create_directories(resource / "backend_api");
    EXPECT_EQ(default_backend_command(resource).program, resource / "backend_api");
    EXPECT_TRUE(default_backend_command(resource).args.empty());
    EXPECT_TRUE(default_backend_command(resource).env.empty());
}

TEST(BackendLaunch, ForeignHolderKeepsTheRecordAndStartsNothing) {
    Site site;
    site.ship_backend();
    // The listener lives in the test process, so the holder named in the log is this program with
    // its own PID. It reads a request and sends no answer.
    test::ScriptedListener stranger([](test::PeerConnection& peer) { peer.read_head(); });
    site.scope.settings.port = stranger.port();
    auto previous = site.spawn_fake({{"QUORVEL_FAKE_EXIT_AFTER_MS", "0"}});
    const long previous_pid = previous.pid();
    site.give(std::move(previous));
    // An hour back, so that a start time set anew by the call could not be mistaken for the old
    // one.
    const auto earlier = std::chrono::steady_clock::now() - 1h;
    *site.record.started_at.lock() = earlier;
    std::filesystem::create_directories(scratch(site));
    test::write_text(scratch(site) / "in-use", "x");

    start_backend(site.scope, site.record);

    EXPECT_EQ(test::slot_pid(site.record), previous_pid);
    EXPECT_EQ(*site.record.started_at.lock(), earlier);
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(site.log_lines(), std::vector<std::string>{"[shell] port " + std::to_string(stranger.port()) +
                                                         " is held by " + self + " (PID " + std::to_string(::getpid()) +
                                                         "); not starting a backend against it"});
    EXPECT_EQ(scratch_entries(site), std::vector<std::string>{"in-use"});
}

// An install stops the backend and may then fail, and the user goes on with
// the program; only a program that goes away starts nothing more.
TEST(BackendLaunch, AfterAStopOnlyAClosedProgramStartsNothing) {
    // Both functions are called on a record that this test has started nothing on, so the outcome
    // rests on what the call itself leaves there.
    struct Case {
        const char* name;
        void (*end)(BackendProcess&, const SupervisionSettings&);
        bool starts;
    };
    const Case cases[] = {
        {"stopped", &stop_backend, true},
        {"closed", &close_backend, false},
    };
    for (const auto& c : cases) {
        Site site;
        site.ship_backend();
        c.end(site.record, site.scope.settings);

        start_backend(site.scope, site.record);

        if (c.starts) {
            EXPECT_NE(test::slot_pid(site.record), -1) << c.name;
            EXPECT_TRUE(site.wait_listening()) << c.name;
            EXPECT_TRUE(test::eventually([&] { return site.recorded_pid() == test::slot_pid(site.record); })) << c.name;
            close_backend(site.record, site.scope.settings);
        } else {
            EXPECT_EQ(test::slot_pid(site.record), -1) << c.name;
            // This wait is expected to run its full length, so it is kept short.
            EXPECT_FALSE(site.wait_listening(500ms)) << c.name;
            EXPECT_EQ(site.recorded_pid(), -1) << c.name;
        }
    }
}

TEST(BackendLaunch, HealthyNeighbourIsLeftAloneAndTheScratchKept) {
    Site site;
    site.ship_backend();
    test::FakeBackend neighbour(test::fake_backend_program(), site.port());
    ASSERT_TRUE(neighbour.wait_listening());
    // A live earlier child is let go, not stopped. It ends when told, or by
    // itself after longer than a test waits for a hang.
    const auto let_previous_go = site.root / "previous-may-exit";
    // The earlier child gets a port of its own, so the neighbour is the only one listening on the
    // site's port.
    auto previous = site.spawn_fake({{"QUORVEL_FAKE_EXIT_WHEN", let_previous_go.string()},
                                     {"QUORVEL_FAKE_EXIT_AFTER_MS", std::to_string((2 * test::kHangLimit).count())}},
                                    std::nullopt, test::free_port());
    const long previous_pid = previous.pid();
    site.give(std::move(previous));
    std::filesystem::create_directories(scratch(site));
    test::write_text(scratch(site) / "in-use", "x");

    start_backend(site.scope, site.record);

    const long launched = test::slot_pid(site.record);
    EXPECT_NE(launched, -1);
    EXPECT_NE(launched, previous_pid);
    EXPECT_TRUE(test::process_running(previous_pid));
    EXPECT_EQ(scratch_entries(site), std::vector<std::string>{"in-use"});
    // The one beside it cannot bind; what it says goes to the shell log.
    EXPECT_TRUE(test::eventually([&] { return !site.log().empty(); })) << site.log();
    // There is no "[shell]" before this line: it is the child's own standard error, which goes to
    // the same log file.
    EXPECT_EQ(site.log_lines(), std::vector<std::string>{"backend_api: cannot listen on 127.0.0.1:" +
                                                         std::to_string(site.port())});
    EXPECT_TRUE(neighbour.wait_listening(100ms));
    // Writing the file is the signal to end, so the child that was let go does not outlast the
    // test.
    test::write_text(let_previous_go, "");
    EXPECT_TRUE(test::eventually([&] { return !test::process_running(previous_pid); }));
}

TEST(BackendLaunch, TwoListenersAreClearedFirst) {
    Site site;
    const auto shipped = site.ship_backend();
    // One process holding two sockets is enough for the port to count as having more than one
    // listener.
    test::FakeBackend stale(shipped, site.port(), {{"QUORVEL_FAKE_SOCKETS", "2"}});
    ASSERT_TRUE(stale.wait_listening());

    start_backend(site.scope, site.record);

    EXPECT_TRUE(std::holds_alternative<platform::Exited>(stale.wait_exit(test::kHangLimit)));
    EXPECT_EQ(site.log_lines(), std::vector<std::string>{"[shell] port " + std::to_string(site.port()) +
                                                         " was not usable (more than one process was listening on "
                                                         "it); cleared it for a fresh backend"});
    ASSERT_NE(test::slot_pid(site.record), -1);
    EXPECT_TRUE(site.wait_listening());
}

TEST(BackendLaunch, SpawnFailureEmptiesTheSlotAndSetsTheTime) {
    Site site;  // nothing shipped
    // The slot starts out filled, so finding it empty afterwards shows that the failed start
    // cleared it.
    site.give(site.spawn_fake({{"QUORVEL_FAKE_EXIT_AFTER_MS", "0"}}));
    // Taken after the slot was filled, so only a time set by the start itself can pass.
    const auto before = std::chrono::steady_clock::now();

    start_backend(site.scope, site.record);

    EXPECT_EQ(test::slot_pid(site.record), -1);
    const auto at = *site.record.started_at.lock();
    ASSERT_TRUE(at.has_value());
    EXPECT_GE(*at, before);
    EXPECT_EQ(site.log_lines(),
              std::vector<std::string>{"[shell] failed to spawn backend sidecar: No such file or directory (os error 2)"});
}

TEST(BackendLaunch, UnwritableLogSendsStandardErrorToTheNullDevice) {
    Site site;
    site.ship_backend();
    // Opening a folder for writing fails for root too, which taking away permissions would not
    // ensure.
    std::filesystem::create_directories(site.log_file());  // a folder where the log should be

    start_backend(site.scope, site.record);

    EXPECT_NE(test::slot_pid(site.record), -1);
    EXPECT_TRUE(site.wait_listening());
}

TEST(BackendLaunch, LowDiskLines) {
    // The user's number locale (a GTK program takes it from the environment)
    // does not change the shell's own lines.
    for (const char* locale : {"C", test::kDecimalCommaLocale}) {
        // Under a decimal-comma locale, printf-style formatting would give "0,5"; the expected
        // text is the same for both locales.
        test::ScopedLocale in(locale);
        ASSERT_TRUE(in.active()) << locale;
        // A GB is 1073741824 bytes here, so 536870912 gives 0.5.
        EXPECT_EQ(low_disk_line("app data", "/data", 536870912, 1073741824),
                  "[shell] low disk space on app data (/data): 0.5 GB free, need at least 1.0 GB. Free space on C: "
                  "and restart Quorvel.")
            << locale;
        // Free space equal to the need is enough; only less is reported. A limit of 0 therefore
        // never gives a line.
        EXPECT_EQ(low_disk_line("app data", "/data", 1073741824, 1073741824), std::nullopt);
        EXPECT_EQ(low_disk_line("install drive scratch", "/s", 0, 1073741824),
                  "[shell] low disk space on install drive scratch (/s): 0.0 GB free, need at least 1.0 GB. Free "
                  "space on C: and restart Quorvel.")
            << locale;
    }

    Site site;
    site.ship_backend();
    // With the largest possible limit, real free space falls below it in both places, so both
    // lines appear: the data folder first, then the scratch folder.
    site.scope.settings.low_disk_bytes = std::numeric_limits<std::uint64_t>::max();
    start_backend(site.scope, site.record);
    const auto lines = site.log_lines();
    ASSERT_EQ(lines.size(), 2u) << site.log();
    // Only the beginning is compared, since the free amount depends on the machine.
    EXPECT_TRUE(lines[0].starts_with("[shell] low disk space on app data (" + site.scope.data.string() + "): "));
    EXPECT_TRUE(lines[1].starts_with("[shell] low disk space on install drive scratch (" + scratch(site).string() + "): "));
}

}  // namespace
}  // namespace quorvel::backend
