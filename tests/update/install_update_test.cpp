/*
 * Checks the update install step against real child processes, all played by the fake backend
 * program. The Install fixture fills an InstallContext with callbacks that note what was asked of
 * them, and points each child at a record file of its own. A test calls run(), compares the
 * returned text, where nullopt means success, and then reads the records and the updates folder.
 * Since run() passes settings through the process environment, two runs must not overlap.
 */
#include "update/install_update.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sha256.hpp"
#include "support/fake_backend.hpp"
#include "support/scoped_locale.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::update {
namespace {

namespace fs = std::filesystem;

// Waits for a file the fake program writes at its start; empty when it has
// not come within a hang's time.
std::string wait_for_file(const fs::path& file) {
    // The child runs on its own time, so the file is polled, and the first text that is not empty
    // is returned.
    std::string text;
    (void)test::eventually([&] { return !(text = test::read_text(file)).empty(); });
    return text;
}

// Returns the values of the lines "key=value" in their order, duplicates included. Just the first
// "=" after the key is cut, so "env=TMP=/x" gives "TMP=/x" for the key "env". A last line without
// a newline counts too.
std::vector<std::string> lines_with(const std::string& text, const std::string& key) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const auto line = text.substr(start, end - start);
        if (line.starts_with(key + "=")) found.push_back(line.substr(key.size() + 1));
        start = end + 1;
    }
    return found;
}

// A data folder with spaces, an installer and this program's stand-in, all
// made of the fake backend program, which records how it was started.
struct Install {
    // Declared first because the paths below are built from it. It is also destroyed last, after
    // the context that refers to those paths.
    test::TempDir root;
    fs::path data = root / "app data";
    fs::path installer;
    fs::path app;
    fs::path verify_record = root / "verify.txt";
    fs::path installer_record = root / "installer.txt";
    fs::path app_record = root / "app.txt";
    bool stopped = false;
    std::optional<int> exit_code;
    InstallContext context;

    explicit Install(int verify_exit_code = 0) {
        installer = test::place_fake_backend(root / "downloads");
        app = test::place_fake_backend(root / "installed");
        context.data = data;
        context.scratch = root / "scratch";
        fs::create_directories(*context.scratch);
        context.backend_command.program = test::fake_backend_program();
        // These reach just the verifying run. Exit code 0 confirms the installer, and 1 makes the
        // install refuse it.
        context.backend_command.env = {{"QUORVEL_FAKE_EXIT_AFTER_MS", "0"},
                                       {"QUORVEL_FAKE_EXIT_CODE", std::to_string(verify_exit_code)},
                                       {"QUORVEL_FAKE_RECORD", verify_record.string()}};
        // The callbacks capture this object's address, so an Install must stay where it was made.
        context.stop_backend = [this] { stopped = true; };
        context.executable = [this] { return platform::FolderResult(app); };
        // Notes the code instead of exiting, so the test program lives on. An empty value shows
        // that no exit was asked for.
        context.exit_application = [this](int code) { exit_code = code; };
    }

    // Computed from the file as it is now, so a test that changes the installer must do so before
    // calling this.
    std::string digest() const { return std::get<platform::kSha256Hex>(platform::sha256_file_hex(installer)); }

    std::optional<std::string> run(InstallArgs args) {
        // The installer and the relaunched app record their own starts.
        ::setenv("QUORVEL_FAKE_EXIT_AFTER_MS", "0", 1);
        ::setenv("QUORVEL_FAKE_RECORD", (args.mode == "helper" ? app_record : installer_record).c_str(), 1);
        // The child takes its environment when it starts, which happens inside this call. The
        // variables can therefore be removed right after it, and do not leak into the next run.
        auto result = install_update_with(context, args);
        ::unsetenv("QUORVEL_FAKE_EXIT_AFTER_MS");
        ::unsetenv("QUORVEL_FAKE_RECORD");
        return result;
    }
};

// Every refusal must stop the backend, give its exact text, ask for no exit and leave no updates
// folder behind.
TEST(InstallUpdate, RefusalsStopTheBackendFirstAndWriteNothing) {
    Install install;
    fs::create_directories(install.root / "a folder");
    const std::string wrong_digest(64, '0');
    // The mode is compared exactly, so a capital or a leading blank makes it unknown. The rows
    // with "x" as digest get an answer about the installer file, which shows that the file is
    // looked at before its digest is compared.
    struct Case {
        const char* name;
        InstallArgs args;
        std::string text;
    } cases[] = {
        {"other case", {"Shell", {}, {}, {}}, "unknown install mode: Shell"},
        {"blanks", {" helper", {}, {}, {}}, "unknown install mode:  helper"},
        {"no installer", {"shell", std::nullopt, "x", "id"}, "the update has no installer to run"},
        {"a folder", {"shell", (install.root / "a folder").string(), "x", "id"},
         "the downloaded installer is missing: " + (install.root / "a folder").string()},
        {"no digest", {"shell", install.installer.string(), std::nullopt, "id"},
         "the update names no checksum for its installer, so it was not run"},
        {"empty digest", {"shell", install.installer.string(), "", "id"},
         "the update names no checksum for its installer, so it was not run"},
        {"id with a path", {"shell", install.installer.string(), install.digest(), "../escape"},
         "the update id may hold only letters, digits, \".\", \"_\" and \"-\", so the update was not run"},
        {"wrong digest", {"shell", install.installer.string(), wrong_digest, "v1"},
         "the downloaded installer did not match the manifest, so it was not run"},
    };
    for (auto& c : cases) {
        // Reset for each row, so a stop noted by an earlier row cannot pass for this one.
        install.stopped = false;
        EXPECT_EQ(install.run(c.args), c.text) << c.name;
        EXPECT_TRUE(install.stopped) << c.name;
        EXPECT_FALSE(install.exit_code.has_value()) << c.name;
    }
    EXPECT_FALSE(fs::exists(install.data / "updates"));
    EXPECT_TRUE(test::read_text(install.verify_record).empty()) << "the backend program was asked despite a refusal";
}

// The digest is the right one here, so the refusal can come only from the backend program's exit
// code. It gives the same text as a digest that does not match.
TEST(InstallUpdate, TheBackendProgramMustConfirmTheInstaller) {
    Install install(/*verify_exit_code=*/1);
    EXPECT_EQ(install.run({"shell", install.installer.string(), install.digest(), "v1"}),
              "the downloaded installer did not match the manifest, so it was not run");
    const auto record = wait_for_file(install.verify_record);
    EXPECT_EQ(lines_with(record, "arg"),
              (std::vector<std::string>{"--verify-file", install.installer.string(), install.digest()}));
    // Nothing in the fixture creates the data folder, yet it has to exist by the time the child
    // starts in it.
    EXPECT_EQ(lines_with(record, "cwd"), std::vector<std::string>{install.data.string()});
    const auto env = lines_with(record, "env");
    for (const auto& expected : {"ZKPT_APP_DIR=" + install.data.string(), "TEMP=" + (install.root / "scratch").string(),
                                 "TMP=" + (install.root / "scratch").string()}) {
        // The child has other variables as well, so each expected one is looked for by itself.
        EXPECT_NE(std::find(env.begin(), env.end(), expected), env.end()) << expected;
    }
    EXPECT_FALSE(fs::exists(install.data / "updates" / "shell-update.txt"));
}

TEST(InstallUpdate, ShellModeRecordsBacksUpAndStartsTheInstaller) {
    Install install;
    const auto updates = install.data / "updates";
    // Leftovers of an earlier update: a rollback note, a half-made backup and a startup marker
    // with the very id used below. The run must clear all three.
    fs::create_directories(updates);
    test::write_text(updates / "shell-update-rollback.txt", "old");
    test::write_text(updates / "shell-backup.exe.part", "stale partial copy");
    test::write_text(updates / "startup-success-v2.1_b", "ok");

    const std::string digest = install.digest();
    ASSERT_EQ(install.run({"shell", install.installer.string(), digest, "v2.1_b"}), std::nullopt);
    EXPECT_EQ(install.exit_code, 0);
    EXPECT_EQ(test::read_text(updates / "shell-update.txt"), "v2.1_b\n");
    // The backup is a copy of the installed program, byte for byte, and not of the installer.
    EXPECT_EQ(test::read_text(updates / "shell-backup.exe"), test::read_text(install.app));
    EXPECT_FALSE(fs::exists(updates / "shell-backup.exe.part"));
    EXPECT_FALSE(fs::exists(updates / "shell-update-rollback.txt"));
    EXPECT_FALSE(fs::exists(updates / "startup-success-v2.1_b"));
    const auto record = wait_for_file(install.installer_record);
    // The quotes stand around the value alone, as the data folder's name has a space in it.
    const std::string raw_tail = "/QUORVELAPPDIR=\"" + install.data.string() + "\"";
#ifdef _WIN32
    // The installer reads its command line whole, so the quotes must reach it
    // as written, though the C runtime's splitting would drop them.
    const auto line = lines_with(record, "cmdline");
    ASSERT_EQ(line.size(), 1U);
    EXPECT_TRUE(line[0].ends_with(" /P " + raw_tail)) << line[0];
#else
    // No shell lies between here, so the quotes arrive as plain characters within one argument.
    EXPECT_EQ(lines_with(record, "arg"), (std::vector<std::string>{"/P", raw_tail}));
#endif
}

// The installer still starts, but without an id not even the updates folder is made.
TEST(InstallUpdate, WithoutAnUpdateIdNothingIsRecorded) {
    Install install;
    ASSERT_EQ(install.run({"shell", install.installer.string(), install.digest(), std::nullopt}), std::nullopt);
    EXPECT_FALSE(fs::exists(install.data / "updates"));
    EXPECT_FALSE(wait_for_file(install.installer_record).empty());
}

TEST(InstallUpdate, AnInstallerThatCannotStartLeavesNoMarkerOrBackup) {
    Install install;
#ifdef _WIN32
    // Overwritten before digest() is called below, so the checksum fits and the failure comes from
    // starting the file.
    test::write_text(install.installer, "not a program");
#else
    // Still readable, so its digest can be computed, but the system refuses to execute it.
    fs::permissions(install.installer, fs::perms::owner_read | fs::perms::owner_write);  // not runnable
#endif
    const auto result = install.run({"shell", install.installer.string(), install.digest(), "v3"});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->starts_with("could not start the installer: ")) << *result;
    // Both files belong to an update that did not begin, so neither may remain, and the
    // application is not asked to exit.
    EXPECT_FALSE(fs::exists(install.data / "updates" / "shell-update.txt"));
    EXPECT_FALSE(fs::exists(install.data / "updates" / "shell-backup.exe"));
    EXPECT_FALSE(install.exit_code.has_value());
}

// Helper mode takes no notice of the other fields: "ignored" is neither an installer nor a digest,
// and the run succeeds all the same.
TEST(InstallUpdate, HelperModeStartsThisProgramAsUpdateHelper) {
    Install install;
    ASSERT_EQ(install.run({"helper", "ignored", "ignored", "ignored"}), std::nullopt);
    EXPECT_TRUE(install.stopped);
    EXPECT_EQ(install.exit_code, 0);
    EXPECT_EQ(lines_with(wait_for_file(install.app_record), "arg"), std::vector<std::string>{"--update-helper"});

    Install lost;
    // A string in the result stands for a failed lookup, and its text ends up behind the fixed
    // beginning of the message.
    lost.context.executable = [] { return platform::FolderResult(std::string("no such file (os error 2)")); };
    EXPECT_EQ(lost.run({"helper", {}, {}, {}}), "cannot find this app: no such file (os error 2)");
}

// The longest good id has 128 characters and 129 are too many. Single dots are fine, as in
// "2026.12.14-rc_1", but two in a row are refused even inside a name such as "a..b".
TEST(InstallUpdate, UpdateIds) {
    const std::vector<std::string> good = {"v1", "2026.12.14-rc_1", std::string(128, 'a')};
    // Letters are ASCII ones whatever the locale: in Latin-1, "\xC3\xAA"
    // (the UTF-8 of a letter) reads as two letters.
    const std::vector<std::string> bad = {"",  "..",   "a..b", "../x", "a/b", "a\\b", "v 1", " ", "id\n",
                                          std::string(129, 'a'), "v\xC3\xAA", "\xB5", "\xE9t\xE9"};
    for (const char* locale : {"C", test::kLatin1Locale, test::kDecimalCommaLocale}) {
        test::ScopedLocale in(locale);
        // Without the locale the previous one would stay in force, and the checks would prove
        // nothing about this one.
        ASSERT_TRUE(in.active()) << locale;
        for (const auto& id : good) EXPECT_TRUE(is_valid_update_id(id)) << id << " in " << locale;
        for (const auto& id : bad) EXPECT_FALSE(is_valid_update_id(id)) << id << " in " << locale;
    }
}

}  // namespace
}  // namespace quorvel::update
