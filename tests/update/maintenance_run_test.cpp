// What a maintenance run of the backend program does when the program that
// asked for it goes away (Linux: the starter is a process of its own).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>

#include "platform/posix/proc_scan.hpp"
#include "support/fake_backend.hpp"
#include "support/program_copy.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::update {
namespace {

bool process_gone(long pid) {
    const auto stat = platform::posix::read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    return !stat || stat->find(") Z") != std::string::npos;
}

// A check of a downloaded installer, an update's apply or its failure report
// serves the shell or the update helper that asked for it: one that never
// ends goes when that program ends, however it ends, as the backend does.
TEST(MaintenanceRun, ARunThatNeverEndsGoesWithTheProgramThatStartedIt) {
    const std::pair<std::vector<std::string>, int> rows[] = {
        {{"--verify-file", "setup.exe", std::string(64, '0')}, SIGKILL},
        {{"--apply-update"}, SIGTERM},
        {{"--update-health-failed"}, SIGKILL},
    };
    for (const auto& [args, signal] : rows) {
        test::TempDir dir;
        const auto record = dir / "run.txt";
        // The run waits for a file nobody makes.
        ::setenv("QUORVEL_FAKE_EXIT_WHEN", (dir / "never").c_str(), 1);
        ::setenv("QUORVEL_FAKE_RECORD", record.c_str(), 1);
        std::vector<std::string> starting{"maintenance", test::fake_backend_program().string(), (dir / "data").string()};
        starting.insert(starting.end(), args.begin(), args.end());
        test::ProgramCopy starter(starting);
        ::unsetenv("QUORVEL_FAKE_EXIT_WHEN");
        ::unsetenv("QUORVEL_FAKE_RECORD");
        ASSERT_EQ(starter.next_line(), "running") << args[0];
        std::string pid_text;
        ASSERT_TRUE(test::eventually([&] {
            const std::string text = test::read_text(record);
            const auto at = text.find("pid=");
            if (at == std::string::npos) return false;
            pid_text = text.substr(at + 4, text.find('\n', at) - at - 4);
            return true;
        })) << args[0] << ": the run never started";
        const long pid = std::stol(pid_text);
        EXPECT_FALSE(process_gone(pid)) << args[0];

        starter.end(signal);
        EXPECT_TRUE(test::eventually([&] { return process_gone(pid); }))
            << args[0] << ": the run outlived the program that started it (signal " << signal << ")";
        if (!process_gone(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

}  // namespace
}  // namespace quorvel::update
