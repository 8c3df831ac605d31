#include "startup/facilities.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "framework/fake_webview.hpp"
#include "platform/single_instance.hpp"
#include "platform/system_error.hpp"
#include "support/fake_opener.hpp"
#include "support/program_copy.hpp"
#include "support/temp_dir.hpp"
#include "support/waits.hpp"

namespace quorvel::startup {
namespace {

using Json = nlohmann::ordered_json;
using Answer = std::pair<bool, Json>;

TEST(ShellOpen, AddressRule) {
    const std::pair<std::string, bool> cases[] = {
        {"https://ab", true},           {"https://a", false},           {"http://example.com/x", true},
        {"HTTPS://example.com", false}, {"file:///etc/passwd", false},  {"ftp://example.com", false},
        {"mailto:ab", true},            {"mailto:a", false},            {"tel:12", true},
        {"javascript:alert(1)", false}, {"", false},                    {" https://example.com", false},
        {"https://", false},            {"https://-x", false},          {"http:/ab", false},
        {"httpss://ab", false},         {"tel:_-", true},               {"mailto:a b", true},
        {"https://a\nb", false},        {"https://a\rb", false},        {"https://ab\n", true},
        {"https://a\tb", true},         {"https://a\xC3\xA9", true},    {"https://\xC3\xA9x", false},
        {"tel:9\n", false},             {std::string("https://a\0b", 11), true},
        {"mailto:https://ab", true},    {"tel:", false},                {"Mailto:ab", false},
    };
    for (const auto& [address, allowed] : cases) EXPECT_EQ(shell_open_allows(address), allowed) << address;
}

TEST(ShellOpen, LongAddressesAreJudgedWithoutExhaustingTheStack) {
    const std::string body(100'000, 'a');
    const std::pair<std::string, bool> cases[] = {
        {"https://" + body, true},
        {"https://x" + std::string(100'000, '/'), true},
        {"https://" + std::string(100'000, '-'), false},
        {"mailto:" + body + "\n", true},
        {"ftp://" + body, false},
    };
    for (const auto& [address, allowed] : cases) EXPECT_EQ(shell_open_allows(address), allowed) << address.substr(0, 12);
}

// Runs calls against the given facility inside a running application; the
// answers in the order of the calls, also those that come from other threads.
std::vector<Answer> call_facility(std::unique_ptr<framework::Plugin> facility, testing::FakeBackend& backend,
                                  const std::vector<std::pair<std::string, Json>>& calls) {
    std::vector<std::future<Answer>> futures;
    framework::AppBuilder builder;
    builder.plugin(std::move(facility)).setup([&](framework::AppHandle app) -> std::optional<std::string> {
        framework::WindowConfig entry;
        entry.label = "main";
        (void)app.create_window(entry, {});
        for (const auto& [name, args] : calls) {
            auto promise = std::make_shared<std::promise<Answer>>();
            futures.push_back(promise->get_future());
            app.dispatch(name, args, [promise](bool ok, Json value) { promise->set_value({ok, std::move(value)}); });
        }
        return std::nullopt;
    });
    framework::ApplicationContext context;
    context.config.identity.identifier = "org.example.facilities";
    builder.run(context, backend);
    std::vector<Answer> answers;
    for (auto& future : futures) {
        if (future.wait_for(test::kHangLimit) != std::future_status::ready) {
            ADD_FAILURE() << "a call was never answered";
            answers.emplace_back(false, "never answered");
            continue;
        }
        answers.push_back(future.get());
    }
    return answers;
}

TEST(ShellOpen, HandsTheAddressToTheDesktopAsOneArgument) {
    test::FakeOpener opener;
    testing::FakeBackend backend;
    const auto answers = call_facility(shell_open_facility(), backend,
                                       {{"shell/open", {{"path", "https://example.com/a b;$(id)"}}},
                                        {"shell/open", {{"path", "file:///etc/passwd"}}},
                                        {"shell/open", Json::object()}});
    EXPECT_EQ(opener.recorded(), "https://example.com/a b;$(id)|");
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], Answer(true, nullptr));
    EXPECT_EQ(answers[1],
              Answer(false, R"(Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)"));
    EXPECT_EQ(answers[2].first, false);

    opener.remove_from_path();
    testing::FakeBackend second;
    const auto missing = call_facility(shell_open_facility(), second, {{"shell/open", {{"path", "https://ab"}}}});
    EXPECT_EQ(missing.at(0), Answer(false, "No such file or directory (os error 2)"));

    // The answer is the opener's outcome, not that it was started.
    test::TempDir failing;
    test::write_text(failing / "xdg-open", "#!/bin/sh\nexit 4\n");
    std::filesystem::permissions(failing / "xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", failing.path().c_str(), 1);
    testing::FakeBackend third;
    const auto failed = call_facility(shell_open_facility(), third, {{"shell/open", {{"path", "https://ab"}}}});
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(failed.at(0), Answer(false, "the desktop could not open it (xdg-open ended with code 4)"));

    // Links with target _blank reach the same facility from every page.
    auto facility = shell_open_facility();
    ASSERT_EQ(facility->document_start_scripts().size(), 1u);
    EXPECT_NE(facility->document_start_scripts()[0].find("_blank"), std::string::npos);
}

TEST(DialogOpen, PassesTheOptionsAndAnswersThePathOrNull) {
    testing::FakeBackend chosen;
    chosen.dialog_answer = {"/home/user/Videos"};
    const Json options = {{"directory", true}, {"multiple", false}, {"defaultPath", "/home/user"}, {"title", "Pick"}};
    auto answers = call_facility(dialog_facility(), chosen, {{"dialog/open", Json{{"options", options}}}});
    EXPECT_EQ(answers.at(0), Answer(true, "/home/user/Videos"));
    ASSERT_TRUE(chosen.dialog_options.has_value());
    EXPECT_TRUE(chosen.dialog_options->directory);
    EXPECT_EQ(chosen.dialog_options->default_path, "/home/user");
    EXPECT_EQ(chosen.dialog_options->title, "Pick");

    testing::FakeBackend cancelled;
    answers = call_facility(dialog_facility(), cancelled, {{"dialog/open", {{"directory", true}}},
                                                           {"dialog/message", Json::object()}});
    EXPECT_EQ(answers.at(0), Answer(true, nullptr));
    EXPECT_EQ(answers.at(1), Answer(false, "Command message not found"));
}

TEST(DialogOpen, OneDialogAtATimePerWindow) {
    testing::FakeBackend backend;
    backend.dialogs_stay_open = true;
    std::vector<std::pair<std::string, Answer>> answers;
    framework::AppBuilder builder;
    builder.plugin(dialog_facility()).setup([&](framework::AppHandle app) -> std::optional<std::string> {
        for (const std::string label : {"main", "other"}) {
            framework::WindowConfig entry;
            entry.label = label;
            (void)app.create_window(entry, {});
        }
        const auto call = [&](const std::string& note, Json args, const std::string& window = "main") {
            app.dispatch("dialog/open", std::move(args),
                         [&answers, note](bool ok, Json value) { answers.emplace_back(note, Answer(ok, std::move(value))); },
                         std::nullopt, window);
        };
        // Whatever the arguments, a page gets one dialog, however often it asks.
        for (Json args : {Json(), Json(5), Json("x"), Json::array(), Json::object(), Json{{"directory", true}}}) {
            call("while open: " + args.dump(), args);
        }
        EXPECT_EQ(backend.dialogs_shown, 1);
        call("another window", Json::object(), "other");
        EXPECT_EQ(backend.dialogs_shown, 2);
        backend.open_dialogs.at(0)({"/home/user/a.mp4"});
        call("after the first closed", nullptr);
        EXPECT_EQ(backend.dialogs_shown, 3);
        return std::nullopt;
    });
    framework::ApplicationContext context;
    context.config.identity.identifier = "org.example.facilities";
    builder.run(context, backend);

    const Answer busy(false, "a dialog is already open in this window");
    const std::vector<std::pair<std::string, Answer>> expected = {
        {"while open: 5", busy},
        {"while open: \"x\"", busy},
        {"while open: []", busy},
        {"while open: {}", busy},
        {"while open: {\"directory\":true}", busy},
        {"while open: null", Answer(true, "/home/user/a.mp4")},
    };
    EXPECT_EQ(answers, expected);
}

// Sets environment variables for the test's life and puts them back after.
class EnvironmentOverride {
public:
    void set(const std::string& name, const char* value) {
        if (const char* old = std::getenv(name.c_str())) saved_.emplace_back(name, std::string(old));
        else saved_.emplace_back(name, std::nullopt);
        if (value != nullptr) ::setenv(name.c_str(), value, 1);
        else ::unsetenv(name.c_str());
    }
    ~EnvironmentOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SingleInstance, ASecondCopyHandsOverToTheRunningOne) {
    const std::string key = "org.example.single." + std::to_string(::getpid());
    auto first = platform::claim_single_instance(key, {});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceClaim>>(first));
    std::promise<platform::HandOver> received;
    std::get<0>(first)->start_receiving([&](const platform::HandOver& hand_over) { received.set_value(hand_over); });

    auto second = platform::claim_single_instance(key, {{"quorvel", "--file", "x"}, "/tmp"});
    EXPECT_TRUE(std::holds_alternative<platform::HandedOver>(second));
    const auto hand_over = received.get_future().get();
    EXPECT_EQ(hand_over.args, (std::vector<std::string>{"quorvel", "--file", "x"}));
    EXPECT_EQ(hand_over.working_dir, "/tmp");

    // Once the running copy is gone, the next one runs as the running copy.
    first = platform::HandedOver{};
    auto third = platform::claim_single_instance(key, {});
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceClaim>>(third));
}

// Another copy holds the key where the new one would keep it, and there is
// no other place: the new copy starts on its own.
TEST(SingleInstance, AHolderWithoutReceivingEndLetsTheNewCopyStart) {
    const std::string key = "org.example.unreachable." + std::to_string(::getpid());
    EnvironmentOverride environment;
    environment.set("TMPDIR", "/nonexistent/quorvel-no-temporary-folder");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    const auto lock = std::filesystem::path(runtime) / (key + "-" + std::to_string(::getuid()) + ".lock");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(std::holds_alternative<platform::Unreachable>(platform::claim_single_instance(key, {})));
    ::close(fd);
}

// The single-instance lock of `key` in the test's runtime folder (where it
// lives when no data folder is given), or a file beside it.
std::filesystem::path runtime_file(const std::string& key, const std::string& suffix) {
    return std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / (key + "-" + std::to_string(::getuid()) + suffix);
}

// Where the running copy of `key` listens, as its lock file says.
std::filesystem::path running_socket(const std::string& key) {
    std::string line = test::read_text(runtime_file(key, ".lock"));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Holds the key of `key` as a running copy does, saying it listens at
// `socket_path`; the lock's descriptor.
int hold_key(const std::string& key, const std::filesystem::path& socket_path) {
    const int lock = ::open(runtime_file(key, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const std::string line = socket_path.string() + "\n";
    EXPECT_EQ(::write(lock, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    return lock;
}

std::string unique_key(const std::string& name) { return "org.example." + name + "." + std::to_string(::getpid()); }

sockaddr_un unix_address(const std::filesystem::path& socket_path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    return address;
}

int connect_to(const std::filesystem::path& socket_path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unix_address(socket_path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int listen_at(const std::filesystem::path& socket_path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unix_address(socket_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the other end sends until it closes; a silence of 60 s is
// taken for a hang.
std::string read_to_end(int fd) {
    std::string text;
    char buffer[256];
    pollfd entry{fd, POLLIN, 0};
    while (::poll(&entry, 1, 60'000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Claims on a thread of its own; nothing when the claim has not come back
// within `limit` (the thread is then left behind).
std::optional<platform::InstanceOutcome> claim_within(const std::string& key, const platform::HandOver& hand_over,
                                                      std::chrono::milliseconds limit,
                                                      std::optional<std::filesystem::path> own_folder = std::nullopt) {
    auto result = std::make_shared<std::promise<platform::InstanceOutcome>>();
    auto future = result->get_future();
    std::thread([result, key, hand_over, own_folder] {
        result->set_value(platform::claim_single_instance(key, hand_over, own_folder));
    }).detach();
    if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future.get();
}

// A running copy of `key` that records the hand-overs it receives.
struct RunningCopy {
    explicit RunningCopy(const std::string& key, const std::optional<std::filesystem::path>& own_folder = {}) {
        auto outcome = platform::claim_single_instance(key, {}, own_folder);
        if (auto* held = std::get_if<std::unique_ptr<platform::InstanceClaim>>(&outcome)) claim = std::move(*held);
        if (claim) {
            claim->start_receiving([this](const platform::HandOver& hand_over) {
                std::lock_guard lock(mutex);
                hand_overs.push_back(hand_over);
            });
        }
    }

    std::mutex mutex;
    std::vector<platform::HandOver> hand_overs;
    std::unique_ptr<platform::InstanceClaim> claim;
};

// A line the running copy cannot take is refused in so many words: a sender
// that is only dropped would take the running copy for gone and start a
// second window. A client that closes before its line ends gets nothing
// but the greeting every client gets first.
TEST(SingleInstance, MalformedHandOversAreRefusedAndTheRunningCopyGoesOn) {
    const std::string key = unique_key("malformed");
    RunningCopy running(key);
    ASSERT_TRUE(running.claim);

    const std::pair<std::string, std::string> messages[] = {
        {"{\"cwd\": 5}\n", "refused\n"},
        {"{\"args\": \"quorvel\", \"cwd\": \"/\"}\n", "refused\n"},
        {"{\"args\": [1, 2], \"cwd\": \"/\"}\n", "refused\n"},
        {"{\"args\": [], \"cwd\": [\"/\"]}\n", "refused\n"},
        {"[\"quorvel\"]\n", "refused\n"},
        {"not json\n", "refused\n"},
        {"{\"args\": [\"" + std::string(platform::kHandOverLimit, 'a') + "\"], \"cwd\": \"/\"}\n", "refused\n"},
        {std::string(platform::kHandOverLimit + 512 * 1024, 'x'), "refused\n"},
        {"{\"args\": [], \"cwd\": \"/\"", ""},  // no line end: the client closes its side
    };
    for (const auto& [message, answer] : messages) {
        const int fd = connect_to(running_socket(key));
        ASSERT_GE(fd, 0);
        // Sent from a thread: the running copy stops reading a line that is
        // too long, and the rest waits until it drops it.
        std::thread sender([fd, &message] {
            std::size_t sent = 0;
            while (sent < message.size()) {
                const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
        });
        EXPECT_EQ(read_to_end(fd), platform::greeting_line(key) + answer) << message.substr(0, 40);
        sender.join();
        ::close(fd);
    }

    const auto outcome = claim_within(key, {{"quorvel", "--x"}, "/work"}, test::kHangLimit);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(std::holds_alternative<platform::HandedOver>(*outcome));
    std::lock_guard lock(running.mutex);
    ASSERT_EQ(running.hand_overs.size(), 1u);
    EXPECT_EQ(running.hand_overs[0].args, (std::vector<std::string>{"quorvel", "--x"}));
    EXPECT_EQ(running.hand_overs[0].working_dir, "/work");
}

// A start whose arguments make a line longer than the running copy reads
// still reaches it: the line goes without the arguments that do not fit.
TEST(SingleInstance, AHandOverTooLongForOneLineStillReachesTheRunningCopy) {
    const std::string key = unique_key("long");
    RunningCopy running(key);
    ASSERT_TRUE(running.claim);
    const std::string big(1024 * 1024, 'b');
    const auto outcome = claim_within(key, {{"quorvel", "--small", big, "--after"}, "/work"}, test::kHangLimit);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(std::holds_alternative<platform::HandedOver>(*outcome));
    std::lock_guard lock(running.mutex);
    ASSERT_EQ(running.hand_overs.size(), 1u);
    EXPECT_EQ(running.hand_overs[0].args, (std::vector<std::string>{"quorvel", "--small"}));
    EXPECT_EQ(running.hand_overs[0].working_dir, "/work");
}

// A running copy that refuses the hand-over is still running: the new copy
// hears the refusal and does not take it for gone, also while it was still
// writing when the refusal came.
TEST(SingleInstance, ARefusalIsHeardAsARunningCopy) {
    const std::string key = unique_key("refusing");
    const int lock = hold_key(key, runtime_file(key, ".sock"));
    const int listening = listen_at(runtime_file(key, ".sock"));
    ASSERT_GE(listening, 0);
    std::thread refusing([listening, greeting = platform::greeting_line(key)] {
        const int client = ::accept(listening, nullptr, nullptr);
        if (client < 0) return;
        (void)::send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        char first[16];
        (void)::recv(client, first, sizeof first, 0);
        (void)::send(client, "refused\n", 8, MSG_NOSIGNAL);
        ::close(client);
    });
    const auto outcome = claim_within(key, {{"quorvel", std::string(4 * 1024 * 1024 / 8, 'r')}, "/"}, test::kHangLimit);
    refusing.join();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(std::holds_alternative<platform::Refused>(*outcome)) << outcome->index();
    ::close(listening);
    ::close(lock);
    std::filesystem::remove(runtime_file(key, ".sock"));
}

// No client holds up another: idle connections, more of them than the
// running copy serves at once, do not keep a later copy from being handed
// over, and a sender that keeps sending is heard while its line takes less
// than a line's time.
TEST(SingleInstance, NoClientHoldsUpAnother) {
    const std::string key = unique_key("idle");
    RunningCopy running(key);
    ASSERT_TRUE(running.claim);

    for (const std::size_t idle_count : {std::size_t{1}, std::size_t{12}, platform::kHandOverClients + 8}) {
        std::vector<int> idle;
        for (std::size_t i = 0; i < idle_count; ++i) {
            idle.push_back(connect_to(running_socket(key)));
            ASSERT_GE(idle.back(), 0);
        }
        const auto outcome = claim_within(key, {{"quorvel"}, "/"}, test::kHangLimit);
        for (const int fd : idle) ::close(fd);
        ASSERT_TRUE(outcome.has_value()) << idle_count << " idle: the later copy hung";
        EXPECT_TRUE(std::holds_alternative<platform::HandedOver>(*outcome)) << idle_count << " idle: " << outcome->index();
    }

    // A line that comes in pieces, each well within the idle time, and
    // longer in all than an idle time.
    const int slow = connect_to(running_socket(key));
    ASSERT_GE(slow, 0);
    const std::string line = platform::hand_over_line({{"quorvel", "--slow"}, "/slow"});
    const std::size_t pieces = 8;
    const auto gap = platform::kHandOverIdleTime / 5;
    for (std::size_t i = 0; i < pieces; ++i) {
        const std::size_t from = line.size() * i / pieces;
        const std::size_t to = line.size() * (i + 1) / pieces;
        ASSERT_EQ(::send(slow, line.data() + from, to - from, MSG_NOSIGNAL), static_cast<ssize_t>(to - from));
        if (i + 1 < pieces) std::this_thread::sleep_for(gap);
    }
    EXPECT_EQ(read_to_end(slow), platform::greeting_line(key) + "ok\n");
    ::close(slow);
    std::lock_guard lock(running.mutex);
    ASSERT_EQ(running.hand_overs.size(), 4u);
    EXPECT_EQ(running.hand_overs.back().working_dir, "/slow");
}

// More clients than the running copy serves at once, each keeping its
// place with a byte now and then and never ending its line: a later copy
// still gets through, long before it would give up.
TEST(SingleInstance, SlowClientsKeepNoLaterCopyOut) {
    const std::string key = unique_key("slow");
    RunningCopy running(key);
    ASSERT_TRUE(running.claim);
    std::vector<int> slow;
    for (std::size_t i = 0; i < platform::kHandOverClients + 40; ++i) {
        slow.push_back(connect_to(running_socket(key)));
        ASSERT_GE(slow.back(), 0) << i;
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (const int fd : slow) (void)::send(fd, "[", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(platform::kHandOverIdleTime / 4);
        }
    });
    const auto outcome = claim_within(key, {{"quorvel", "--after-the-slow-ones"}, "/later"}, test::kHangLimit);
    done = true;
    trickle.join();
    for (const int fd : slow) ::close(fd);
    ASSERT_TRUE(outcome.has_value()) << "the later copy hung";
    EXPECT_TRUE(std::holds_alternative<platform::HandedOver>(*outcome)) << outcome->index();
    std::lock_guard lock(running.mutex);
    ASSERT_EQ(running.hand_overs.size(), 1u);
    EXPECT_EQ(running.hand_overs[0].working_dir, "/later");
}

TEST(SingleInstance, ARunningCopyThatNeverAnswersIsGivenUpInTime) {
    const std::string key = unique_key("silent");
    // The key is held and the socket listens, but nothing is ever read.
    const int lock = hold_key(key, runtime_file(key, ".sock"));
    const int silent = listen_at(runtime_file(key, ".sock"));
    ASSERT_GE(silent, 0);

    const auto started = std::chrono::steady_clock::now();
    const auto outcome = claim_within(key, {{"quorvel"}, "/"}, test::kHangLimit);
    const auto took = std::chrono::steady_clock::now() - started;
    // Only a copy that waits without end is still waiting after a hang's time.
    ASSERT_TRUE(outcome.has_value()) << "the new copy waited without end";
    EXPECT_TRUE(std::holds_alternative<platform::NotAnswered>(*outcome));
    EXPECT_GE(took, platform::kHandOverAnswerTime - std::chrono::milliseconds(50));
    ::close(silent);
    ::close(lock);
}

constexpr uid_t kOtherUser = 65534;

// A folder on a small file system of its own, unmounted when the object
// goes. It holds `files` (with their folders, this user's alone), made
// before it was spoilt: with no inode left nothing more can be made in it;
// with no byte left files and folders can still be made, but nothing can be
// written into them; read-only, nothing in it can be changed.
class SmallFileSystem {
public:
    enum class Spoilt { NoInodeLeft, NoByteLeft, ReadOnly };

    SmallFileSystem(const std::filesystem::path& folder, const std::vector<std::string>& files, Spoilt spoilt)
        : folder_(folder) {
        std::filesystem::create_directories(folder);
        std::string options = "mode=0700";
        if (spoilt == Spoilt::NoInodeLeft) options += ",nr_inodes=" + std::to_string(files.size() + 1);
        if (spoilt == Spoilt::NoByteLeft) options += ",size=4k";
        mounted_ = ::mount("quorvel-full", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        EXPECT_TRUE(mounted_) << "mounting a small file system at " << folder << ": " << std::strerror(errno);
        for (const auto& name : files) {
            for (auto part = std::filesystem::path(name).parent_path(); !part.empty(); part = part.parent_path()) {
                (void)::mkdir((folder / part).c_str(), 0700);
            }
            test::write_text(folder / name, "");
        }
        const auto more = folder / "one-more";
        switch (spoilt) {
            case Spoilt::NoInodeLeft: {
                const int fd = ::open(more.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                EXPECT_EQ(fd, -1) << folder << " is not full";
                EXPECT_EQ(errno, ENOSPC);
                if (fd >= 0) ::close(fd);
                break;
            }
            case Spoilt::NoByteLeft: {
                const int filler = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                const std::string block(4096, 'x');
                while (::write(filler, block.data(), block.size()) > 0) {
                }
                ::close(filler);
                const int fd = ::open(more.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                EXPECT_EQ(::write(fd, "x", 1), -1) << folder << " is not full";
                EXPECT_EQ(errno, ENOSPC);
                ::close(fd);
                ::unlink(more.c_str());
                break;
            }
            case Spoilt::ReadOnly:
                EXPECT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
                    << "making " << folder << " read-only: " << std::strerror(errno);
                EXPECT_EQ(::mkdir(more.c_str(), 0700), -1) << folder << " is not read-only";
                break;
        }
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

// What a row changes around a claim: environment variables, small file
// systems and locks held by a process that is not this program, each put
// back when the row ends.
class Surroundings : public EnvironmentOverride {
public:
    void fill(const std::filesystem::path& folder, const std::vector<std::string>& files,
              SmallFileSystem::Spoilt spoilt = SmallFileSystem::Spoilt::NoInodeLeft) {
        mounted_.push_back(std::make_unique<SmallFileSystem>(folder, files, spoilt));
    }
    // Holds the lock file at `lock` (its folder this user's alone) with
    // `line` in it, as some other process might.
    void hold(const std::filesystem::path& lock, const std::string& line) {
        std::filesystem::create_directories(lock.parent_path());
        ASSERT_EQ(::chmod(lock.parent_path().c_str(), 0700), 0);
        test::write_text(lock, line);
        const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0) << lock;
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << lock;
        held_.push_back(fd);
    }
    ~Surroundings() {
        for (const int fd : held_) ::close(fd);
    }

private:
    std::vector<std::unique_ptr<SmallFileSystem>> mounted_;
    std::vector<int> held_;
};

// Wherever the usual places cannot be used, and whatever the environment of
// each start, the copies of one user and data folder still meet in a place
// of their own: a second start is handed over and opens no second window.
// Only with no private place at all does a copy run fully.
TEST(SingleInstance, EveryFolderCaseMeetsInAPrivatePlace) {
    if (::getuid() != 0) GTEST_SKIP() << "giving a folder to another user and mounting need root";
    namespace fs = std::filesystem;
    struct Case {
        std::string name;
        // Given the shared temporary folder's key folder, the test's runtime
        // folder and the program's own data folder.
        std::function<void(Surroundings&, const fs::path& shared, const fs::path& runtime, fs::path& own)> prepare;
        bool meets;  // else: no private place, and the copy runs fully
        // What changes for the second start, given the test's runtime folder
        // and the data folder.
        std::function<void(Surroundings&, const fs::path& runtime, fs::path& own)> between = {};
        // A line the first start tells, given its runtime folder and the
        // data folder.
        std::function<std::string(const fs::path& runtime, const fs::path& own)> told = {};
    };
    const auto no_runtime = [](Surroundings& environment) { environment.set("XDG_RUNTIME_DIR", nullptr); };
    const auto made = [](const fs::path& folder, mode_t mode) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
    };
    const auto foreign = [&](const fs::path& folder) {
        made(folder, 0700);
        ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    };
    // A runtime folder with no room for a socket, its lock file left in it.
    const auto full_runtime = [](Surroundings& environment, const fs::path& shared, const fs::path& runtime) {
        const fs::path full = runtime / "full";
        environment.fill(full, {shared.filename().string() + ".lock"});
        environment.set("XDG_RUNTIME_DIR", full.c_str());
    };
    const auto socket_passed_over = [](const fs::path& runtime, const fs::path&) {
        return "the single-instance socket cannot be made in " + runtime.string() + ": " +
               platform::system_error_text(ENOSPC) + "; trying the next place";
    };
    const auto data_lock = [](const fs::path& own) { return own / "instance" / "instance.lock"; };
    const auto address_not_kept = [](const fs::path&, const fs::path& own) {
        return "the single-instance lock in " + (own / "instance").string() + " cannot hold where this copy listens: " +
               platform::system_error_text(ENOSPC) + "; copies that meet only there cannot reach this copy";
    };
    // The data folder on a file system with no byte left, as a full disk.
    const auto full_data = [](Surroundings& environment, const fs::path& own) {
        environment.fill(own, {}, SmallFileSystem::Spoilt::NoByteLeft);
    };
    std::vector<Case> cases = {
        {"no runtime folder, the shared folder absent",
         [&](auto& env, auto&, auto&, auto&) { no_runtime(env); }, true},
        {"no runtime folder, the shared folder another user's",
         [&](auto& env, auto& shared, auto&, auto&) { no_runtime(env); foreign(shared); }, true},
        {"no runtime folder, the shared folder open to all (0777)",
         [&](auto& env, auto& shared, auto&, auto&) { no_runtime(env); made(shared, 0777); }, true},
        {"no runtime folder, the shared folder a link",
         [&](auto& env, auto& shared, auto& runtime, auto&) {
             no_runtime(env);
             made(runtime / "elsewhere", 0700);
             fs::create_directory_symlink(runtime / "elsewhere", shared);
         }, true},
        {"no runtime folder, the shared folder a file",
         [&](auto& env, auto& shared, auto&, auto&) { no_runtime(env); test::write_text(shared, ""); }, true},
        {"a runtime folder open to others",
         [&](auto& env, auto&, auto& runtime, auto&) {
             ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0);
             env.set("XDG_RUNTIME_DIR", runtime.c_str());
         }, true},
        {"a runtime folder whose path is too long for a socket",
         [&](auto& env, auto&, auto& runtime, auto&) {
             fs::path deep = runtime;
             while (deep.string().size() < 120) deep /= std::string(20, 'd');
             fs::create_directories(deep);
             ASSERT_EQ(::chmod(deep.c_str(), 0700), 0);
             env.set("XDG_RUNTIME_DIR", deep.c_str());
         }, true},
        {"a runtime folder whose lock path is a folder",
         [&](auto&, auto& shared, auto& runtime, auto&) {
             fs::create_directory(runtime / (shared.filename().string() + ".lock"));
         }, true},
        // A desktop start and one from a terminal or a scheduler.
        {"a first start with a runtime folder, a second without",
         [&](auto&, auto&, auto&, auto&) {}, true, [&](auto& env, auto&, auto&) { no_runtime(env); }},
        {"a first start without a runtime folder, a second with one",
         [&](auto& env, auto&, auto&, auto&) { no_runtime(env); }, true,
         [&](auto& env, auto& runtime, auto&) { env.set("XDG_RUNTIME_DIR", runtime.c_str()); }},
        // Another data folder, as with XDG_DATA_HOME set for one start only.
        {"a second start with another data folder",
         [&](auto&, auto&, auto&, auto&) {}, true, [&](auto&, auto&, auto& own) { own /= "elsewhere"; }},
        {"a second start with another data folder, neither with a runtime folder",
         [&](auto& env, auto&, auto&, auto&) { no_runtime(env); }, true,
         [&](auto&, auto&, auto& own) { own /= "elsewhere"; }},
        {"a full runtime folder holding a lock",
         [&](auto& env, auto& shared, auto& runtime, auto&) { full_runtime(env, shared, runtime); }, true, {},
         socket_passed_over},
        {"a full runtime folder holding a lock, and no data folder",
         [&](auto& env, auto& shared, auto& runtime, auto& own) {
             full_runtime(env, shared, runtime);
             own.clear();
         }, true, {}, socket_passed_over},
        {"the shared folder another user's and no data folder",
         [&](auto& env, auto& shared, auto&, auto& own) { no_runtime(env); foreign(shared); own.clear(); }, false},
        {"the shared folder open to all and a data folder that is a file",
         [&](auto& env, auto& shared, auto&, auto& own) {
             no_runtime(env);
             made(shared, 0777);
             fs::create_directories(own.parent_path());
             test::write_text(own, "");
         }, false},
        // Where the data folder's lock cannot say where the running copy
        // listens, the copies meet in another place.
        {"the data folder full",
         [&](auto& env, auto&, auto&, auto& own) { full_data(env, own); }, true, {}, address_not_kept},
        {"the data folder full, a second start without a runtime folder",
         [&](auto& env, auto&, auto&, auto& own) { full_data(env, own); }, true,
         [&](auto& env, auto&, auto&) { no_runtime(env); }},
        {"the data folder full, a first start without a runtime folder, a second with one",
         [&](auto& env, auto&, auto&, auto& own) { no_runtime(env); full_data(env, own); }, true,
         [&](auto& env, auto& runtime, auto&) { env.set("XDG_RUNTIME_DIR", runtime.c_str()); }},
        {"the data folder read-only, a second start without a runtime folder",
         [&](auto& env, auto&, auto&, auto& own) {
             env.fill(own, {"instance/instance.lock"}, SmallFileSystem::Spoilt::ReadOnly);
         }, true, [&](auto& env, auto&, auto&) { no_runtime(env); }},
        {"the data folder read-only, a first start without a runtime folder, a second with one",
         [&](auto& env, auto&, auto&, auto& own) {
             no_runtime(env);
             env.fill(own, {"instance/instance.lock"}, SmallFileSystem::Spoilt::ReadOnly);
         }, true, [&](auto& env, auto& runtime, auto&) { env.set("XDG_RUNTIME_DIR", runtime.c_str()); }},
        {"the data lock path a folder, a second start without a runtime folder",
         [&](auto&, auto&, auto&, auto& own) {
             fs::create_directories(data_lock(own));
             ASSERT_EQ(::chmod(data_lock(own).parent_path().c_str(), 0700), 0);
         }, true, [&](auto& env, auto&, auto&) { no_runtime(env); }},
        {"the data lock held by another process, a second start without a runtime folder",
         [&](auto& env, auto&, auto&, auto& own) { env.hold(data_lock(own), ""); }, true,
         [&](auto& env, auto&, auto&) { no_runtime(env); }},
    };
    // The data folder's lock held by a process that is not this program,
    // with a line that leads to no running copy.
    const auto held_without_address = [](const fs::path&, const fs::path& own) {
        return "the single-instance lock in " + (own / "instance").string() +
               " is held, but not with an address this copy can use; trying the next place";
    };
    const auto held_unreachable = [](const fs::path&, const fs::path& own) {
        return "the single-instance lock in " + (own / "instance").string() +
               " is held, but the copy at its address cannot be reached; trying the next place";
    };
    const std::tuple<std::string, std::function<std::string(const fs::path& runtime)>,
                     std::function<std::string(const fs::path&, const fs::path&)>>
        lines[] = {
            {"no line", [](auto&) { return std::string(); }, held_without_address},
            {"a path without a line end", [](auto& runtime) { return (runtime / "x.sock").string(); },
             held_without_address},
            {"a path with a NUL in it",
             [](auto& runtime) { return (runtime / "x").string() + std::string(1, '\0') + "y.sock\n"; },
             held_without_address},
            {"a path of 4,000 bytes", [](auto&) { return "/" + std::string(3999, 'a') + "\n"; },
             held_without_address},
            {"a relative path", [](auto&) { return std::string("x.sock\n"); }, held_without_address},
            {"a FIFO",
             [](auto& runtime) {
                 EXPECT_EQ(::mkfifo((runtime / "fifo").c_str(), 0600), 0);
                 return (runtime / "fifo").string() + "\n";
             },
             held_unreachable},
            {"a regular file",
             [](auto& runtime) {
                 test::write_text(runtime / "file", "");
                 return (runtime / "file").string() + "\n";
             },
             held_unreachable},
            {"a socket nobody listens on",
             [](auto& runtime) {
                 const int gone = listen_at(runtime / "gone.sock");
                 EXPECT_GE(gone, 0);
                 ::close(gone);
                 return (runtime / "gone.sock").string() + "\n";
             },
             held_unreachable},
        };
    for (const auto& [what, line, told] : lines) {
        cases.push_back({"the data lock held by another process with " + what,
                         [&, line = line](auto& env, auto&, auto& runtime, auto& own) {
                             env.hold(data_lock(own), line(runtime));
                         },
                         true, {}, told});
    }
    int index = 0;
    for (const auto& c : cases) {
        test::TempDir shared_tmp;  // stands for the temporary folder all users share
        test::TempDir runtime;
        ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
        Surroundings environment;
        environment.set("TMPDIR", shared_tmp.path().c_str());
        environment.set("XDG_RUNTIME_DIR", runtime.path().c_str());
        const std::string key = unique_key("place" + std::to_string(++index));
        const std::string user_key = key + "-" + std::to_string(::getuid());
        const fs::path shared = shared_tmp.path() / user_key;
        fs::path own = runtime.path() / "data" / key;
        c.prepare(environment, shared, runtime.path(), own);
        const std::optional<fs::path> own_folder = own.empty() ? std::nullopt : std::optional<fs::path>(own);

        const char* first_runtime = std::getenv("XDG_RUNTIME_DIR");
        const std::string runtime_at_first = first_runtime != nullptr ? first_runtime : "";
        std::vector<std::string> notes;
        auto first = platform::claim_single_instance(key, {{"quorvel"}, "/"}, own_folder,
                                                     [&notes](const std::string& note) { notes.push_back(note); });
        auto* claim = std::get_if<std::unique_ptr<platform::InstanceClaim>>(&first);
        if (!c.meets) {
            EXPECT_TRUE(std::holds_alternative<platform::NoPrivatePlace>(first)) << c.name << ": " << first.index();
            continue;
        }
        // Each row runs whatever became of the one before.
        if (claim == nullptr) {
            ADD_FAILURE() << c.name << ": " << first.index();
            continue;
        }
        if (c.told) {
            const std::string told = c.told(runtime_at_first, own);
            EXPECT_NE(std::find(notes.begin(), notes.end(), told), notes.end())
                << c.name << ": " << ::testing::PrintToString(notes);
        }
        std::mutex mutex;
        std::vector<platform::HandOver> received;
        (*claim)->start_receiving([&](const platform::HandOver& hand_over) {
            std::lock_guard lock(mutex);
            received.push_back(hand_over);
        });
        if (c.between) c.between(environment, runtime.path(), own);
        const auto second = claim_within(key, {{"quorvel", "secret"}, "/second"}, test::kHangLimit,
                                         own.empty() ? std::nullopt : std::optional<fs::path>(own));
        ASSERT_TRUE(second.has_value()) << c.name;
        EXPECT_TRUE(std::holds_alternative<platform::HandedOver>(*second)) << c.name << ": " << second->index();
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(received.size(), 1u) << c.name;
            if (!received.empty()) {
                EXPECT_EQ(received[0].working_dir, "/second") << c.name;
            }
        }
        // Nothing of the key lies in a folder someone else can reach.
        std::error_code ignored;
        if (!fs::is_symlink(shared, ignored) && fs::is_directory(shared, ignored)) {
            struct stat info {};
            ASSERT_EQ(::lstat(shared.c_str(), &info), 0);
            if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
                EXPECT_TRUE(fs::is_empty(shared, ignored)) << c.name;
            }
        }
        for (const auto& entry : fs::directory_iterator(shared_tmp.path())) {
            EXPECT_EQ(entry.path().filename().string().find(user_key + "."), std::string::npos) << c.name;
        }
        claim->reset();
    }
}

// A lock the new copy takes may name the socket of a copy that is gone. Only
// a socket this program made, by its own name in its own folders, is removed
// then: a line names whatever someone wrote into it.
TEST(SingleInstance, OnlyItsOwnStaleSocketsAreRemoved) {
    namespace fs = std::filesystem;
    test::TempDir runtime;
    test::TempDir shared_tmp;
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
    EnvironmentOverride environment;
    environment.set("TMPDIR", shared_tmp.path().c_str());
    environment.set("XDG_RUNTIME_DIR", runtime.path().c_str());
    const std::string key = unique_key("stale");
    const std::string user_key = key + "-" + std::to_string(::getuid());
    const fs::path own = runtime.path() / "data" / key;
    const fs::path lock = own / "instance" / "instance.lock";
    const std::pair<fs::path, bool> sockets[] = {  // a socket a stale line names, and whether it goes
        {runtime.path() / "bus", false},
        {runtime.path() / "elsewhere" / (user_key + ".4000000.sock"), false},
        {runtime.path() / (user_key + ".x.sock"), false},
        {runtime.path() / (user_key + ".sock"), false},
        {runtime.path() / ("other-" + user_key + ".4000000.sock"), false},
        {own / "instance" / "other.4000000.sock", false},
        {runtime.path() / (user_key + ".4000000.sock"), true},
        {own / "instance" / "instance.4000000.sock", true},
        {shared_tmp.path() / user_key / "instance.4000000.sock", true},
    };
    for (const auto& [socket, goes] : sockets) {
        for (const auto& folder : {socket.parent_path(), lock.parent_path()}) {
            fs::create_directories(folder);
            ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        }
        const int made = listen_at(socket);
        ASSERT_GE(made, 0) << socket;
        ::close(made);
        test::write_text(lock, socket.string() + "\n");
        auto outcome = platform::claim_single_instance(key, {{"quorvel"}, "/"}, own);
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceClaim>>(outcome)) << socket;
        std::error_code ignored;
        EXPECT_EQ(fs::exists(fs::symlink_status(socket, ignored)), !goes) << socket;
        fs::remove(socket, ignored);
    }
}

TEST(SingleInstance, ASocketOfAnotherUserIsNeverSentTheArguments) {
    if (::getuid() != 0) GTEST_SKIP() << "giving a socket to another user needs root";
    const std::string key = unique_key("foreign");
    // The runtime folder is the only place: the new copy cannot go on to a
    // free one and hold the key there.
    EnvironmentOverride environment;
    environment.set("TMPDIR", "/nonexistent/quorvel-no-temporary-folder");
    const int lock = hold_key(key, runtime_file(key, ".sock"));
    const int foreign = listen_at(runtime_file(key, ".sock"));
    ASSERT_GE(foreign, 0);
    ASSERT_EQ(::chown(runtime_file(key, ".sock").c_str(), kOtherUser, kOtherUser), 0);

    const auto outcome = claim_within(key, {{"quorvel", "secret"}, "/"}, test::kHangLimit);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(std::holds_alternative<platform::Unreachable>(*outcome));
    pollfd entry{foreign, POLLIN, 0};
    EXPECT_EQ(::poll(&entry, 1, 0), 0) << "the foreign socket was connected to";
    ::close(foreign);
    ::close(lock);
}

// A copy of the program file at `folder` (made with its folders), as an
// older install or an unpacked copy lies elsewhere.
std::string program_copy_at(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto copy = folder / "quorvel";
    std::filesystem::copy_file(QUORVEL_PROGRAM_COPY, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    return copy.string();
}

// Two copies started at the same instant, as a double press on the
// program's icon starts them, or as two installs of it started together:
// whichever takes the key first, the other hands the start over to it,
// however their steps interleave, also when the two run program files at
// different paths. Each pair runs in processes of its own with folders of
// its own.
TEST(SingleInstance, CopiesStartedAtTheSameInstantMeet) {
    namespace fs = std::filesystem;
    test::TempDir installs;
    // Whether a copy of another program file is known for one shows in every
    // pair; the ways two copies' steps interleave need many pairs to show.
    const std::tuple<std::string, std::string, int> programs[] = {
        {QUORVEL_PROGRAM_COPY, QUORVEL_PROGRAM_COPY, 300},
        {program_copy_at(installs / "one install"), program_copy_at(installs / "another install"), 100},
    };
    for (const auto& [one_program, other_program, pairs] : programs) {
        std::map<std::string, int> outcomes;  // what the two copies said, in order
        for (int pair = 0; pair < pairs; ++pair) {
            test::TempDir folders;
            EnvironmentOverride environment;
            for (const auto& [name, folder] : {std::pair{"XDG_RUNTIME_DIR", folders / "runtime"}, {"TMPDIR", folders / "tmp"}}) {
                ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
                environment.set(name, folder.c_str());
            }
            const std::vector<std::string> args{"claim", "org.example.instant", (folders / "data").string()};
            test::ProgramCopy one(args, one_program);
            test::ProgramCopy other(args, other_program);
            const std::string first = one.next_line().value_or("nothing");
            const std::string second = other.next_line().value_or("nothing");
            std::string said = std::min(first, second) + " + " + std::max(first, second);
            // The running copy heard from the other one.
            if (first == "running" || second == "running") {
                auto& running = first == "running" ? one : other;
                const auto& handing = first == "running" ? other : one;
                if (running.next_line(std::chrono::seconds(10)) != "received " + std::to_string(handing.pid())) {
                    said += ", the running copy not told";
                }
            }
            ++outcomes[said];
        }
        EXPECT_EQ(outcomes, (std::map<std::string, int>{{"handed over + running", pairs}}))
            << one_program << " and " << other_program;
    }
}

// A copy of the application is recognised by its identifier, whatever its
// program file: a start of one file hands over to a running copy of
// another (an older install, an unpacked copy), and the other way round.
// This test program and the helper, or a copy of it elsewhere, are always
// two program files.
TEST(SingleInstance, ACopyOfAnotherProgramFileIsHandedOverTo) {
    namespace fs = std::filesystem;
    for (const bool helper_runs : {true, false}) {
        test::TempDir folders;
        EnvironmentOverride environment;
        for (const auto& [name, folder] : {std::pair{"XDG_RUNTIME_DIR", folders / "runtime"}, {"TMPDIR", folders / "tmp"}}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            environment.set(name, folder.c_str());
        }
        const std::string key = unique_key("elsewhere");
        const fs::path own = folders / "data";
        const std::string helper = program_copy_at(folders / "unpacked");
        if (helper_runs) {
            test::ProgramCopy running({"claim", key, own.string()}, helper);
            ASSERT_EQ(running.next_line(), "running");
            const auto second = claim_within(key, {{"quorvel", "second-start"}, "/second"}, test::kHangLimit, own);
            ASSERT_TRUE(second.has_value()) << "the new copy hung";
            EXPECT_TRUE(std::holds_alternative<platform::HandedOver>(*second)) << "to the helper: " << second->index();
            EXPECT_EQ(running.next_line(), "received second-start");
        } else {
            RunningCopy running(key, own);
            ASSERT_TRUE(running.claim);
            test::ProgramCopy second({"claim", key, own.string()}, helper);
            EXPECT_EQ(second.next_line(), "handed over");
            std::lock_guard lock(running.mutex);
            ASSERT_EQ(running.hand_overs.size(), 1u);
            EXPECT_EQ(running.hand_overs[0].args, (std::vector<std::string>{"program_copy", std::to_string(second.pid())}));
        }
    }
}

// A process that holds the key where a copy keeps it, without having said
// where it listens, is waited for (within a bound) when it is a copy on its
// way: one of another program file is known by the mark it makes as it
// claims. Any other program of this user that holds it is passed over at
// once. Either way the new copy then holds the key in the next place.
TEST(SingleInstance, AHolderThatHasNotSaidWhereItListensIsWaitedForOnlyWhenACopy) {
    namespace fs = std::filesystem;
    for (const bool claiming : {true, false}) {
        test::TempDir folders;
        EnvironmentOverride environment;
        for (const auto& [name, folder] : {std::pair{"XDG_RUNTIME_DIR", folders / "runtime"}, {"TMPDIR", folders / "tmp"}}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            environment.set(name, folder.c_str());
        }
        const std::string key = unique_key("claiming");
        const fs::path own = folders / "data";
        const fs::path instance = own / "instance";
        fs::create_directories(instance);
        ASSERT_EQ(::chmod(instance.c_str(), 0700), 0);
        std::vector<std::string> holding{"holding", (instance / "instance.lock").string()};
        if (claiming) holding.push_back((instance / "instance").string());
        test::ProgramCopy holder(holding, program_copy_at(folders / "elsewhere"));
        ASSERT_EQ(holder.next_line(), "ready") << claiming;

        auto notes = std::make_shared<std::vector<std::string>>();
        auto result = std::make_shared<std::promise<platform::InstanceOutcome>>();
        auto outcome = result->get_future();
        std::thread([result, notes, key, own] {
            result->set_value(platform::claim_single_instance(
                key, {{"quorvel"}, "/"}, own, [notes](const std::string& note) { notes->push_back(note); }));
        }).detach();
        ASSERT_EQ(outcome.wait_for(test::kHangLimit), std::future_status::ready) << claiming << ": the new copy hung";
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceClaim>>(outcome.get())) << claiming;
        const std::string said =
            "the single-instance lock in " + instance.string() +
            (claiming ? " is held by a copy of this program that did not say where it listens within 5 s"
                      : " is held, but not with an address this copy can use") +
            "; trying the next place";
        EXPECT_NE(std::find(notes->begin(), notes->end(), said), notes->end())
            << claiming << ": " << ::testing::PrintToString(*notes);
    }
}

// This program run by another user, holding `lock` with a line that names
// `socket`, where it takes connections and never answers; whatever it hears
// goes to `heard`. Bound as this user, then listening as the other: what the
// socket file says and who listens differ. Returns the process id.
pid_t listen_as_another_user(const std::filesystem::path& lock, const std::filesystem::path& socket_path, int heard) {
    const std::string line = socket_path.string() + "\n";
    const sockaddr_un address = unix_address(socket_path);
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls from here: the test's other threads are gone.
        const int held = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (held < 0 || ::flock(held, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(held, 0) != 0 ||
            ::write(held, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::syscall(SYS_setresgid, kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::syscall(SYS_setresuid, kOtherUser, kOtherUser, kOtherUser) != 0 || ::listen(fd, 8) != 0) {
            ::_exit(3);
        }
        (void)!::write(ready[1], "r", 1);
        for (;;) {
            const int client = ::accept(fd, nullptr, nullptr);
            if (client < 0) continue;
            char buffer[512];
            ssize_t got;
            while ((got = ::read(client, buffer, sizeof buffer)) > 0) (void)!::write(heard, buffer, static_cast<std::size_t>(got));
            ::close(client);
        }
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = pid > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!started && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// The data folder's lock held by a process that is not a copy of this
// program, its line naming a socket that takes connections and never
// answers, or speaks otherwise than a copy, while a running copy holds the
// runtime folder's: the new copy tells that socket nothing (its peer does
// not greet as a copy of this application as this user) and is handed over
// in the next place, long before it would give up.
TEST(SingleInstance, ArgumentsGoOnlyToASocketOfThisProgram) {
    namespace fs = std::filesystem;
    // Starts the holder of `lock`; a way to stop it that answers how many
    // bytes it heard.
    using Holder = std::function<std::function<std::size_t()>(const fs::path& lock, const fs::path& socket_path)>;
    // Another program of this user that says `line` on each connection, or
    // nothing.
    const auto stranger_saying = [](std::optional<std::string> line) -> Holder {
        return [line](const fs::path& lock, const fs::path& socket_path) -> std::function<std::size_t()> {
            std::vector<std::string> args{"stranger", lock.string(), socket_path.string()};
            if (line) args.push_back(*line);
            auto stranger = std::make_shared<test::ProgramCopy>(args);
            EXPECT_EQ(stranger->next_line(), "ready");
            return [stranger] {
                stranger->end(SIGTERM);
                const std::string said = stranger->next_line().value_or("");
                EXPECT_TRUE(said.starts_with("heard ")) << said;
                return said.starts_with("heard ") ? std::stoul(said.substr(6)) : std::size_t{0};
            };
        };
    };
    const std::pair<std::string, Holder> rows[] = {
        {"another program of this user, silent", stranger_saying(std::nullopt)},
        {"another program of this user, greeting as another application",
         stranger_saying(R"({"instance":"org.example.another"})")},
        {"another program of this user, speaking otherwise", stranger_saying("220 ready")},
        {"another program of this user, a line longer than a greeting", stranger_saying(std::string(300, 'x'))},
        {"this program run by another user",
         [](const fs::path& lock, const fs::path& socket_path) -> std::function<std::size_t()> {
             int heard[2];
             EXPECT_EQ(::pipe2(heard, O_NONBLOCK | O_CLOEXEC), 0);
             const pid_t pid = listen_as_another_user(lock, socket_path, heard[1]);
             EXPECT_GT(pid, 0);
             ::close(heard[1]);
             return [pid, heard_fd = heard[0]] {
                 if (pid > 0) {
                     ::kill(pid, SIGKILL);
                     ::waitpid(pid, nullptr, 0);
                 }
                 char buffer[4096];
                 const ssize_t got = ::read(heard_fd, buffer, sizeof buffer);
                 ::close(heard_fd);
                 return got > 0 ? static_cast<std::size_t>(got) : std::size_t{0};
             };
         }},
    };
    for (const auto& [what, hold] : rows) {
        if (what == "this program run by another user" && ::getuid() != 0) continue;  // needs root to be another user
        test::TempDir folders;
        EnvironmentOverride environment;
        for (const auto& [name, folder] : {std::pair{"XDG_RUNTIME_DIR", folders / "runtime"}, {"TMPDIR", folders / "tmp"}}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            environment.set(name, folder.c_str());
        }
        const std::string key = unique_key("stranger");
        const fs::path own = folders / "data";
        fs::create_directories(own / "instance");
        ASSERT_EQ(::chmod((own / "instance").c_str(), 0700), 0);
        const auto stop_holder = hold(own / "instance" / "instance.lock", folders / "runtime" / "stranger.sock");

        std::optional<platform::InstanceOutcome> second;
        bool first_runs = false;
        std::size_t received = 0;
        {
            RunningCopy running(key, own);
            first_runs = running.claim != nullptr;
            if (first_runs) second = claim_within(key, {{"quorvel", "secret"}, "/second"}, test::kHangLimit, own);
            std::lock_guard lock(running.mutex);
            received = running.hand_overs.size();
        }
        EXPECT_EQ(stop_holder(), 0u) << what << ": the arguments went to its socket";
        EXPECT_TRUE(first_runs) << what << ": the first copy did not take the key";
        if (!first_runs) continue;
        ASSERT_TRUE(second.has_value()) << what << ": the new copy hung";
        EXPECT_TRUE(std::holds_alternative<platform::HandedOver>(*second)) << what << ": " << second->index();
        EXPECT_EQ(received, 1u) << what;
    }
}

TEST(FocusExistingInstance, ShowsWindowMain) {
    testing::FakeBackend backend;
    framework::AppBuilder builder;
    builder.setup([&](framework::AppHandle app) -> std::optional<std::string> {
        focus_existing_instance(app, {}, {});  // no window yet: nothing happens
        framework::WindowConfig entry;
        entry.label = "main";
        entry.visible = false;
        (void)app.create_window(entry, {});
        focus_existing_instance(app, {"ignored"}, "/ignored");
        EXPECT_TRUE(app.get_window("main")->is_visible());
        return std::nullopt;
    });
    framework::ApplicationContext context;
    builder.run(context, backend);
}

}  // namespace
}  // namespace quorvel::startup
