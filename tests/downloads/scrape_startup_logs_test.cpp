#include <gtest/gtest.h>

#include <cstdlib>

#include "downloads/startup_log.hpp"
#include "framework/fake_webview.hpp"
#include "startup/app_config.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::downloads {
namespace {

// Runs scrape_startup_logs inside an application whose folders lie in `home`.
TextOutcome scrape_in(const test::TempDir& home) {
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    testing::FakeBackend backend;
    framework::AppBuilder builder;
    std::optional<TextOutcome> outcome;
    builder.setup([&](framework::AppHandle app) -> std::optional<std::string> {
        outcome = scrape_startup_logs(app);
        return std::nullopt;
    });
    const framework::EmbeddedAssets none{};
    builder.run(startup::generated_context(none), backend);
    return *outcome;
}

TEST(ScrapeStartupLogs, WritesTheReportToTheDesktop) {
    test::TempDir home;
    const auto app_dir = home / "data" / "app.quorvel.desktop";
    std::filesystem::create_directories(app_dir);
    test::write_text(app_dir / "backend-stderr.log", "[shell] started with password=supersecret\n");

    const auto missing_desktop = scrape_in(home);
    EXPECT_FALSE(missing_desktop.ok);
    EXPECT_EQ(missing_desktop.text, "could not write the log file: No such file or directory (os error 2)");

    std::filesystem::create_directories(home / "Desktop");
    test::write_text(home / "Desktop" / "quorvel-startup-log.txt", "an older report that is much longer than the new one");
    const auto saved = scrape_in(home);
    ASSERT_TRUE(saved.ok) << saved.text;
    EXPECT_EQ(saved.text, (home / "Desktop" / "quorvel-startup-log.txt").string());
    const std::string report = test::read_text(saved.text);
    EXPECT_TRUE(report.starts_with("Quorvel startup logs\nversion: 0.2.2\nos: linux\napp_dir: " + app_dir.string() +
                                   "\n\n===== error.log =====\n(unavailable: "))
        << report;
    EXPECT_TRUE(report.ends_with("===== backend-stderr.log =====\n[shell] started with password=\xC2\xABredacted\xC2\xBB\n\n\n"))
        << report;
}

}  // namespace
}  // namespace quorvel::downloads
