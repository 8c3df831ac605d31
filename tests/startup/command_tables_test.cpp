/*
 * Sends commands through the whole program entry on a fake web view and compares each answer,
 * success flag and JSON value, with the expected one. run_calls is the path the tests share: it
 * starts the program, dispatches a list of calls from the event loop, waits for the answers and
 * returns them in the order of the calls. Tests that care about more than answers pass hooks,
 * which reach the application's state before the first call or after the last was sent, or ask
 * which thread answered. The error texts are compared word for word, so a change of wording in the
 * commands shows up here.
 */
#include "startup/command_tables.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "framework/fake_webview.hpp"
#include "startup/entry.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"
#include "downloads/download_dir.hpp"
#include "update/helper_status.hpp"
#include "startup/page_recovery.hpp"

namespace quorvel::startup {
namespace {

using Json = nlohmann::ordered_json;
using Answer = std::pair<bool, Json>;

// One command as the page would send it, with the answer it should get. A name such as
// "dialog/open" addresses a facility, and its refusals name only the part after the slash. When
// bytes is set, the call carries a bytes payload, and a command that wants a key refuses it. An
// expected of {} is {false, null}; the tests use it as a filler where they check the answer
// separately.
struct Call {
    std::string name;
    Json args;
    Answer expected;
    std::optional<std::string> bytes = std::nullopt;
};

// Runs the program entry on the fake backend and sends each call once the
// setup step has run; task commands answer from other threads.
// `on_loop` receives, per call, whether its answer came on the event loop's
// own thread.
// `after` runs on the event loop once every call was sent, when the
// main-thread commands have answered.
std::vector<Answer> run_calls(const std::vector<std::string>& argv, const std::vector<Call>& calls,
                              std::function<void(const framework::AppHandle&)> before = {},
                              std::vector<bool>* on_loop = nullptr,
                              std::function<void(const framework::AppHandle&)> after = {}) {
    // Static because the hook below is registered once per process and goes on writing here in
    // every later run; a local would be gone after the first one.
    static std::optional<framework::AppHandle> app;
    // The initialiser of a static runs once, so repeated runs do not pile up hooks.
    static const bool hooked = [] {
        framework::add_window_created_hook([](const framework::AppHandle& handle, webview::Window&) { app = handle; });
        return true;
    }();
    (void)hooked;
    testing::FakeBackend backend;
    std::vector<std::future<Answer>> futures;
    // Shared with the callbacks, since a task command may answer from another thread after
    // after_ready has returned.
    auto answered_on_loop = std::make_shared<std::vector<bool>>(calls.size());
    // Captures by reference, which holds because program_entry is called below while all these
    // locals are alive. The handle must be set by then, so the window has to be created before
    // after_ready runs.
    backend.after_ready = [&] {
        if (before) before(*app);
        const auto loop = std::this_thread::get_id();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // The callback shares ownership of the promise, so it outlives this loop iteration
            // until the answer arrives.
            auto promise = std::make_shared<std::promise<Answer>>();
            futures.push_back(promise->get_future());
            app->dispatch(calls[i].name, calls[i].args,
                          [promise, answered_on_loop, loop, i](bool ok, Json value) {
                              (*answered_on_loop)[i] = std::this_thread::get_id() == loop;
                              // Last on purpose: set_value is what releases the waiting thread, so
                              // the flag written before it is visible once get() returns. Swapped,
                              // the caller could copy the flags before this one was set.
                              promise->set_value({ok, std::move(value)});
                          },
                          calls[i].bytes);
        }
        if (after) after(*app);
    };
    const framework::EmbeddedAssets none{};
    program_entry(argv, backend, none);
    std::vector<Answer> answers;
    // Task answers may still arrive: wait for them before the application goes.
    for (auto& future : futures) {
        EXPECT_EQ(future.wait_for(test::kHangLimit), std::future_status::ready);
        answers.push_back(future.get());
    }
    // Copied only after every future was collected, when all flags have been written.
    if (on_loop != nullptr) *on_loop = *answered_on_loop;
    // The handle is static and would otherwise hold on to this run's application until the next
    // run replaced it.
    app.reset();
    return answers;
}

Answer refused(const std::string& text) { return {false, text}; }

// The refusal for an absent key, which names the command and the key twice. For install_update and
// mode it reads: invalid args `mode` for command `install_update`: command install_update missing
// required key mode.
std::string missing(const std::string& command, const std::string& key) {
    return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key " +
           key;
}

// Names must match to the letter: another case, a trailing space or a mere prefix is not found,
// and neither is update_helper_status, which belongs to the helper's own table. The argument cases
// also fix the order of checking and what counts as absent: a null installer is let through, so
// the refusal falls on updateId, while a null path for reveal_download is refused because that key
// is required.
TEST(AppCommandHandler, NamesAndArgumentsAreReadExactly) {
    const std::vector<Call> calls = {
        {"Install_update", Json::object(), refused("Command Install_update not found")},
        {"install_update ", Json::object(), refused("Command install_update  not found")},
        {"install", Json::object(), refused("Command install not found")},
        {"update_helper_status", Json::object(), refused("Command update_helper_status not found")},
        {"install_update", Json::object(), refused(missing("install_update", "mode"))},
        {"install_update", {{"mode", 5}},
         refused("invalid args `mode` for command `install_update`: invalid type: integer `5`, expected a string")},
        {"install_update", {{"mode", "shell"}, {"installer", true}},
         refused("invalid args `installer` for command `install_update`: invalid type: boolean `true`, expected a string")},
        {"install_update", {{"mode", "shell"}, {"installer", nullptr}, {"updateId", Json::array()}},
         refused("invalid args `updateId` for command `install_update`: invalid type: sequence, expected a string")},
        {"reveal_download", Json::object(), refused(missing("reveal_download", "path"))},
        {"reveal_download", {{"path", nullptr}},
         refused("invalid args `path` for command `reveal_download`: invalid type: null, expected a string")},
        {"reveal_download", Json::object(),
         refused("invalid args `path` for command `reveal_download`: command reveal_download expected a value for "
                 "key path but the IPC call used a bytes payload"),
         std::string("AAAA")},
        {"set_download_dir", {{"path", 7}},
         refused("invalid args `path` for command `set_download_dir`: invalid type: integer `7`, expected a string")},
    };
    const auto answers = run_calls({"quorvel"}, calls);
    // Guards the indexing below, and fails when the calls were never sent, since answers would
    // then be empty.
    ASSERT_EQ(answers.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(answers[i], calls[i].expected) << calls[i].name << " " << calls[i].args.dump();
    }
}

// Every page argument of every command and facility the page may call, sent
// with a JSON type it does not have: each is refused and the shell goes on.
TEST(AppCommandHandler, WrongArgumentTypesAreRefusedEverywhere) {
    // Builds the refusal for a value of the wrong type. The kind carries the value for scalars, as
    // in integer `5`, but only the word "map" or "sequence" for containers. The command is the
    // bare name, so "dialog/open" and "shell/open" both give "open".
    const auto wrong = [](const std::string& command, const std::string& key, const std::string& kind,
                          const std::string& expected) {
        return refused("invalid args `" + key + "` for command `" + command + "`: invalid type: " + kind +
                       ", expected " + expected);
    };
    // The dialog cases come in two shapes, with the keys at the top level or inside "options", and
    // both must be checked and give the same kind of text. In the cases with two keys the first is
    // well typed, so that the refusal is about the second. The well-typed call at the end must
    // stay last: it shows that the shell still answers after all the refusals.
    const std::vector<Call> calls = {
        {"install_update", {{"mode", false}}, wrong("install_update", "mode", "boolean `false`", "a string")},
        {"install_update", {{"mode", "shell"}, {"installerSha256", 1.5}},
         wrong("install_update", "installerSha256", "floating point `1.5`", "a string")},
        {"reveal_download", {{"path", Json::object()}}, wrong("reveal_download", "path", "map", "a string")},
        {"set_download_dir", {{"path", false}}, wrong("set_download_dir", "path", "boolean `false`", "a string")},
        {"dialog/open", {{"directory", "yes"}}, wrong("open", "directory", "string \"yes\"", "a boolean")},
        {"dialog/open", {{"multiple", 1}}, wrong("open", "multiple", "integer `1`", "a boolean")},
        {"dialog/open", {{"directory", true}, {"defaultPath", 5}}, wrong("open", "defaultPath", "integer `5`", "a string")},
        {"dialog/open", {{"title", Json::array()}}, wrong("open", "title", "sequence", "a string")},
        {"dialog/open", {{"options", {{"multiple", "no"}}}}, wrong("open", "multiple", "string \"no\"", "a boolean")},
        {"dialog/open", {{"options", 3}}, wrong("open", "options", "integer `3`", "a map")},
        {"shell/open", {{"path", 5}}, wrong("open", "path", "integer `5`", "a string")},
        {"shell/open", {{"path", "https://ab"}, {"with", true}}, wrong("open", "with", "boolean `true`", "a string")},
        {"event/listen", {{"event", 1}, {"handler", 1}}, wrong("listen", "event", "integer `1`", "a string")},
        {"event/listen", {{"event", "x"}, {"handler", "1"}},
         wrong("listen", "handler", "string \"1\"", "an unsigned integer")},
        {"event/unlisten", {{"event", "x"}, {"eventId", -1}},
         wrong("unlisten", "eventId", "integer `-1`", "an unsigned integer")},
        // Still alive: a well-typed call is answered.
        {"dialog/open", {{"directory", true}, {"multiple", false}, {"defaultPath", nullptr}}, {true, nullptr}},
    };
    const auto answers = run_calls({"quorvel"}, calls);
    ASSERT_EQ(answers.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(answers[i], calls[i].expected) << calls[i].name << " " << calls[i].args.dump();
    }
}

// Every page text that goes on to the system (a path, an address, a command
// line, a variable) and holds a NUL is refused: the system would read it cut
// short and act on another text than the one the command checked.
TEST(AppCommandHandler, TextsWithANulAreRefusedEverywhere) {
    test::TempDir root;
    const auto with_nul = [](const std::string& before, const std::string& after) {
        // The NUL is added as a counted string of one character; written inside a literal that is
        // converted from a char pointer, it would end the text and never reach the command.
        return Json(before + std::string(1, '\0') + after);
    };
    const auto nul = [](const std::string& command, const std::string& key) {
        return refused("invalid args `" + key + "` for command `" + command +
                       "`: the text holds a NUL character, which the system would read as its end");
    };
    // The part before the NUL in both set_download_dir cases. Read cut short, either text would
    // name exactly this folder, which is why its absence is checked at the end.
    const std::string folder = (root / "clips").string();
    const std::vector<Call> calls = {
        {"shell/open", {{"path", with_nul("http://a", "--b")}}, nul("open", "path")},
        {"shell/open", {{"path", "https://ab"}, {"with", with_nul("firefox", " -x")}}, nul("open", "with")},
        {"set_download_dir", {{"path", with_nul(folder, "")}}, nul("set_download_dir", "path")},
        {"set_download_dir", {{"path", with_nul(folder, "/../x")}}, nul("set_download_dir", "path")},
        {"reveal_download", {{"path", with_nul((root / "a.mp4").string(), ".txt")}}, nul("reveal_download", "path")},
        {"install_update", {{"mode", with_nul("shell", "")}}, nul("install_update", "mode")},
        {"install_update", {{"mode", "shell"}, {"installer", with_nul("/tmp/setup.exe", " /S")}},
         nul("install_update", "installer")},
        {"install_update", {{"mode", "shell"}, {"installerSha256", with_nul("ab", "")}},
         nul("install_update", "installerSha256")},
        {"install_update", {{"mode", "shell"}, {"updateId", with_nul("v1", "x")}}, nul("install_update", "updateId")},
        {"dialog/open", {{"defaultPath", with_nul("/home", "/x")}}, nul("open", "defaultPath")},
        {"dialog/open", {{"options", {{"title", with_nul("Pick", "")}}}}, nul("open", "title")},
        {"event/listen", {{"event", with_nul("download-finished", "")}, {"handler", 1}}, nul("listen", "event")},
    };
    std::optional<std::filesystem::path> kept;
    const auto answers = run_calls({"quorvel"}, calls, {}, nullptr, [&](const framework::AppHandle& app) {
        // Copies the folder out while the lock is held; the guard is a temporary and lets go at
        // the end of the statement.
        kept = *app.state<downloads::DownloadDir>().folder.lock();
    });
    ASSERT_EQ(answers.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(answers[i], calls[i].expected) << calls[i].name << " " << calls[i].args.dump();
    }
    // Refusing must happen before any effect: no folder is remembered, and none is created on
    // disk.
    EXPECT_EQ(kept, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Arguments that are not an object hold no `path`; they are refused as a
// wrong type is, and the folder the page chose stays, as it does for an
// object without `path`. The other commands with page arguments refuse them
// alike.
TEST(AppCommandHandler, ArgumentsThatAreNoObjectAreRefused) {
    test::TempDir root;
    const std::string folder = (root / "downloads").string();
    // Here the whole payload has the wrong type, so the kind describes the payload and a map is
    // what was expected. The key is still named: for install_update it is mode, the first one it
    // needs.
    const auto not_a_map = [](const std::string& command, const std::string& key, const std::string& kind) {
        return refused("invalid args `" + key + "` for command `" + command + "`: invalid type: " + kind +
                       ", expected a map");
    };
    // The order matters. The first call chooses a folder and succeeds, and each set_download_dir
    // after it is refused, so the folder read at the end shows whether any refusal disturbed the
    // choice.
    const std::vector<Call> calls = {
        {"set_download_dir", {{"path", folder}}, {true, folder}},
        {"set_download_dir", 5, not_a_map("set_download_dir", "path", "integer `5`")},
        {"set_download_dir", "s", not_a_map("set_download_dir", "path", "string \"s\"")},
        {"set_download_dir", Json::array(), not_a_map("set_download_dir", "path", "sequence")},
        {"set_download_dir", Json::array({Json::object()}), not_a_map("set_download_dir", "path", "sequence")},
        {"set_download_dir", false, not_a_map("set_download_dir", "path", "boolean `false`")},
        {"set_download_dir", nullptr, not_a_map("set_download_dir", "path", "null")},
        {"set_download_dir", {{"path", 7}},
         refused("invalid args `path` for command `set_download_dir`: invalid type: integer `7`, expected a string")},
        {"set_download_dir", Json::object(), refused(missing("set_download_dir", "path"))},
        {"set_download_dir", {{"mode", 7}}, refused(missing("set_download_dir", "path"))},
        {"reveal_download", "/tmp", not_a_map("reveal_download", "path", "string \"/tmp\"")},
        {"install_update", Json::array({"shell"}), not_a_map("install_update", "mode", "sequence")},
        // Commands that read no page arguments take any payload.
        {"scrape_startup_logs", 5, {}},
    };
    std::optional<std::filesystem::path> kept;
    ::setenv("HOME", root.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    // The log report of the last call is written to the Desktop folder under HOME, which now
    // points into the temporary folder.
    std::filesystem::create_directories(root / "Desktop");
    const auto answers = run_calls({"quorvel"}, calls, {}, nullptr, [&](const framework::AppHandle& app) {
        kept = *app.state<downloads::DownloadDir>().folder.lock();
    });
    ASSERT_EQ(answers.size(), calls.size());
    // Leaves out the last call, whose expected answer is only a filler; its success is checked
    // after the loop. With 13 calls, i runs from 0 to 11.
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(answers[i], calls[i].expected) << calls[i].name << " " << calls[i].args.dump();
    }
    EXPECT_TRUE(answers.back().first) << answers.back().second.dump();
    EXPECT_EQ(kept, std::filesystem::path(folder));
}

// Started with --update-helper, the program answers from another table: the status command exists
// and restart_backend does not. The flag works with the program name before it and also as the
// only argument, as the second run shows.
TEST(HelperCommandHandler, AnswersTheStatusEvenWhenItsLockIsBroken) {
    const std::vector<Call> calls = {
        {"update_helper_status", {{"ignored", 1}}, {true, Json::parse(R"({"phase":"preparing","message":"Preparing the update..."})")}},
        {"restart_backend", Json::object(), refused("Command restart_backend not found")},
    };
    const auto answers = run_calls({"quorvel", "--update-helper"}, calls);
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(answers[i], calls[i].expected) << calls[i].name;
    // Compares the serialised text as well, with phase before message.
    EXPECT_EQ(answers[0].second.dump(), R"({"phase":"preparing","message":"Preparing the update..."})");

    const auto broken = run_calls({"--update-helper"}, {{"update_helper_status", Json::object(), {}}},
                                  [](const framework::AppHandle& app) {
                                      // Runs before the first call, so the status command finds
                                      // the lock already broken.
                                      auto& status = app.state<update::ManagedHelperStatus>();
                                      try {
                                          auto held = status.lock();
                                          // Thrown while the guard is alive, so the lock is
                                          // released by unwinding, which is what marks it as
                                          // broken. Catching the exception here keeps it from
                                          // ending the run; letting the guard go normally would
                                          // leave the status intact.
                                          throw std::runtime_error("worker failed");
                                      } catch (const std::runtime_error&) {
                                      }
                                  });
    // The answer still counts as a success. The loss is told through the phase "failed", so the
    // page gets it as a status and not as a refused command.
    EXPECT_EQ(broken[0], (Answer{true, Json::parse(R"({"phase":"failed","message":"The update helper lost its state."})")}));
    EXPECT_EQ(broken[0].second.dump(), R"({"phase":"failed","message":"The update helper lost its state."})");
}

TEST(AppCommandHandler, TheStartupLogReportIsBuiltOffTheEventLoop) {
    test::TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    std::filesystem::create_directories(home / "Desktop");
    // The command answers with the path of the report it wrote, so the expected text is built from
    // the temporary home set above.
    const auto report = (home / "Desktop" / "quorvel-startup-log.txt").string();
    std::vector<bool> on_loop;
    // The expected answer is left empty in the call because the path is compared directly below.
    const auto answers = run_calls({"quorvel"}, {{"scrape_startup_logs", Json::object(), {}}}, {}, &on_loop);
    EXPECT_EQ(answers[0], (Answer{true, report}));
    EXPECT_FALSE(on_loop[0]);
}

// The page tells the shell its language; the shell keeps one of the
// interface's languages, for the notice it shows once the page is gone.
TEST(AppCommandHandler, ThePageLanguageIsKeptAsAnInterfaceLanguage) {
    std::string kept;
    // The answer is the language that was kept, not the one sent: "fr" is not among the
    // interface's languages and gives "en". The two refusals follow an accepted call, and "ms"
    // after them shows that a later valid language still replaces the kept one.
    const std::vector<Call> calls = {
        {"page_language", {{"language", "zh-CN"}}, {true, "zh-CN"}},
        {"page_language", {{"language", "fr"}}, {true, "en"}},
        {"page_language", {{"language", 5}},
         refused("invalid args `language` for command `page_language`: invalid type: integer `5`, expected a string")},
        {"page_language", Json::object(), refused(missing("page_language", "language"))},
        {"page_language", {{"language", "ms"}}, {true, "ms"}},
    };
    const auto answers = run_calls({"quorvel"}, calls, {}, nullptr, [&](const framework::AppHandle& app) {
        kept = *app.state<PageLanguage>().code.lock();
    });
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(answers[i], calls[i].expected) << calls[i].args.dump();
    // The last accepted call wins, so "ms" must have replaced the "en" that "fr" left behind.
    EXPECT_EQ(kept, "ms");
}

// Opening a download's folder waits for the file manager's or the opener's
// outcome: the answer comes off the event loop, which stays free meanwhile.
TEST(AppCommandHandler, OpeningAFolderIsAnsweredOffTheEventLoop) {
    test::TempDir root;
    std::vector<bool> on_loop;
    // The file is never created, so the command ends in a refusal without opening anything; that
    // answer too must come from another thread.
    const auto answers = run_calls(
        {"quorvel"}, {{"reveal_download", {{"path", (root / "gone.mp4").string()}}, {}}}, {}, &on_loop);
    EXPECT_EQ(answers[0], refused("that download is no longer on disk"));
    // False means the callback ran on a thread other than the one that dispatched the call.
    EXPECT_FALSE(on_loop[0]);
}

}  // namespace
}  // namespace quorvel::startup
