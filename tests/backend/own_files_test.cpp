// Every place the shell removes or replaces a file of its own, with a link
// standing at that name (or in place of the folder it empties): what the
// link leads to is never deleted or written through.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "backend/backend_launch.hpp"
#include "backend/shell_folders.hpp"
#include "backend/tool_refresh.hpp"
#include "platform/program_names.hpp"
#include "support/fake_backend.hpp"
#include "support/loopback.hpp"
#include "support/own_and_user_folders.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"
#include "update/install_update.hpp"
#include "update/startup_signal.hpp"

namespace quorvel::backend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of the program's own and the user's folder beside it.
struct Places : test::OwnAndUserFolders {
    // Puts a link to the user's folder, or to a file in it, at `at`.
    void link_folder(const fs::path& at) const {
        // The parents come first because creating a symlink doesn't create missing folders. The
        // link may therefore be planted several levels below a folder that doesn't exist yet.
        fs::create_directories(at.parent_path());
        fs::create_directory_symlink(user, at);
    }
    void link_file(const fs::path& at) const {
        fs::create_directories(at.parent_path());
        fs::create_symlink(user / "keep.txt", at);
    }
};

// Each case plants a link where the program is about to delete or write, runs the real operation,
// then checks two things: the user's folder is unchanged, and the given path is no longer a link.
// Looking at the user's folder alone would not show whether the operation had dealt with the link
// at all.
TEST(OwnFiles, NothingIsDeletedOrWrittenThroughALink) {
    struct Case {
        const char* name;
        std::function<void(const Places&)> plant;
        std::function<void(const Places&)> act;
        // The path that held the link: afterwards it holds no link.
        std::function<fs::path(const Places&)> at;
    };
    // The same name that writable_scratch_dir appends to its base, so the clean-up cases and the
    // probe case work on one folder.
    const auto scratch = [](const Places& p) { return p.own / "quorvel-temp"; };
    // The name carries the platform's program suffix before ".copying". It has to match the name
    // the refresh writes to, or the planted link would never be met.
    const auto tool_copy = [](const Places& p) {
        return p.own / "data" / "ffmpeg" / (platform::program_file_name("ffmpeg") + ".copying");
    };
    const auto updates = [](const Places& p) { return p.own / "data" / "updates"; };
    // Runs the startup signal against a live fake backend. The fake and the settings share one
    // port, and the signal is sent once the fake listens. A failed ASSERT in here leaves this
    // lambda alone, so the checks in the loop still run.
    const auto with_healthy_backend = [](const Places& p) {
        SupervisionSettings settings;
        settings.port = test::free_port();
        settings.probe_timeout = 5s;
        settings.startup_signal_wait = test::kHangLimit;
        settings.startup_signal_poll = 50ms;
        test::FakeBackend healthy(test::fake_backend_program(), settings.port);
        ASSERT_TRUE(healthy.wait_listening());
        update::signal_update_startup(p.own / "data", settings);
    };
    // A null last member means that no path is checked for a leftover link. The first case uses
    // it: there the link is the scratch folder itself, and what counts is that the user's folder
    // behind it isn't emptied.
    const Case cases[] = {
        {"scratch clean-up: the scratch folder itself", [&](auto& p) { p.link_folder(scratch(p)); },
         [&](auto& p) { (void)empty_scratch_dir(scratch(p)); }, nullptr},
        {"scratch clean-up: a link to a folder inside it", [&](auto& p) { p.link_folder(scratch(p) / "link"); },
         [&](auto& p) { (void)empty_scratch_dir(scratch(p)); }, [&](auto& p) { return scratch(p) / "link"; }},
        {"scratch clean-up: a link to a file deeper inside", [&](auto& p) { p.link_file(scratch(p) / "a" / "b" / "f"); },
         [&](auto& p) { (void)empty_scratch_dir(scratch(p)); }, [&](auto& p) { return scratch(p) / "a"; }},
        {"scratch probe", [&](auto& p) { p.link_file(scratch(p) / ".quorvel-write-test"); },
         [&](auto& p) { EXPECT_TRUE(writable_scratch_dir(p.own)); },
         [&](auto& p) { return scratch(p) / ".quorvel-write-test"; }},
        {"tool refresh: the copy before it takes the tool's place", [&](auto& p) { p.link_file(tool_copy(p)); },
         [&](auto& p) {
             // The source tool must exist before the refresh. The returned 1 and the text read
             // back show that the copy went through despite the link, rather than being given up.
             test::write_text(p.own / "app" / "ffmpeg" / platform::program_file_name("ffmpeg"), "a tool");
             EXPECT_EQ(refresh_runtime_tools_from({p.own / "app"}, p.own / "data"), 1u);
             EXPECT_EQ(test::read_text(p.own / "data" / "ffmpeg" / platform::program_file_name("ffmpeg")), "a tool");
         },
         tool_copy},
        {"update marker", [&](auto& p) { p.link_file(updates(p) / "shell-update.txt"); },
         [&](auto& p) { EXPECT_TRUE(std::holds_alternative<fs::path>(update::record_update_id(p.own / "data", "abc"))); },
         [&](auto& p) { return updates(p) / "shell-update.txt"; }},
        {"startup signal: the file written before its rename",
         [&](auto& p) {
             // The id in the marker ends up in the name of the file being written: "abc" gives
             // "writing-startup-success-abc". The two must agree for the link to stand in the way.
             test::write_text(updates(p) / "shell-update.txt", "abc");
             p.link_file(updates(p) / "writing-startup-success-abc");
         },
         with_healthy_backend, [&](auto& p) { return updates(p) / "writing-startup-success-abc"; }},
        {"startup signal: the marker it consumes",
         [&](auto& p) {
             fs::create_directories(updates(p));
             fs::create_symlink(p.user / "keep.txt", updates(p) / "shell-update.txt");
             // The marker is a link to this file, so reading the marker gives the id "abc" and the
             // signal has something to consume.
             test::write_text(p.user / "keep.txt", "abc");
         },
         [&](auto& p) {
             with_healthy_backend(p);
             // Planting replaced the text of this file with the id, so the text is put back before
             // the loop compares the user's folder.
             test::write_text(p.user / "keep.txt", "the user's");
         },
         [&](auto& p) { return updates(p) / "shell-update.txt"; }},
        {"shell backup: its part file", [&](auto& p) { p.link_file(updates(p) / "shell-backup.exe.part"); },
         [&](auto& p) {
             test::write_text(p.own / "shell", "the shell");
             EXPECT_TRUE(std::holds_alternative<fs::path>(update::save_shell_backup(p.own / "shell", p.own / "data")));
         },
         [&](auto& p) { return updates(p) / "shell-backup.exe.part"; }},
    };
    for (const auto& c : cases) {
        // New folders for each case, so a link or file left by one case can't influence the next.
        Places places;
        c.plant(places);
        c.act(places);
        EXPECT_TRUE(places.user_folder_whole()) << c.name;
        // is_symlink looks at the path itself without following it, and gives false for a missing
        // path. Removing the link and replacing it with a real file both pass.
        if (c.at) EXPECT_FALSE(fs::is_symlink(c.at(places))) << c.name;
    }
}

}  // namespace
}  // namespace quorvel::backend
