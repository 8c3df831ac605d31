#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "downloads/download_commands.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::downloads {
namespace {

using namespace std::chrono_literals;

// A private session bus, ended with the test.
class PrivateBus {
public:
    explicit PrivateBus(const test::TempDir& dir) : address_("unix:path=" + (dir / "bus").string()) {
        const auto pid_file = dir / "bus.pid";
        const std::string command = "dbus-daemon --session --fork --address=" + address_ + " --print-pid > '" +
                                    pid_file.string() + "'";
        if (std::system(command.c_str()) == 0) pid_ = std::atoi(test::read_text(pid_file).c_str());
    }
    ~PrivateBus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    bool running() const { return pid_ > 0; }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    int pid_ = 0;
};

// A file manager on the bus, served from its own thread: it holds the first
// ShowItems call unanswered and refuses every later one.
class StuckFileManager {
public:
    explicit StuckFileManager(const std::string& address) {
        thread_ = std::thread([this, address] { serve(address); });
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, 5s, [this] { return serving_ || failed_; });
    }
    ~StuckFileManager() {
        {
            std::lock_guard lock(mutex_);
            if (loop_ != nullptr) g_main_loop_quit(loop_);
        }
        thread_.join();
    }
    bool serving() {
        std::lock_guard lock(mutex_);
        return serving_;
    }
    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self_pointer) {
        auto* self = static_cast<StuckFileManager*>(self_pointer);
        const gchar** uris = nullptr;
        const gchar* startup = nullptr;
        g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
        std::lock_guard lock(self->mutex_);
        self->shown_.push_back(uris != nullptr && uris[0] != nullptr ? uris[0] : "");
        g_free(uris);
        if (self->held_ == nullptr) {
            self->held_ = invocation;  // never answered while the test runs
        } else {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
        }
    }

    void serve(const std::string& address) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {&StuckFileManager::on_call, nullptr, nullptr, {}};
        GVariant* owned = nullptr;
        if (connection != nullptr && node != nullptr &&
            g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0],
                                              &vtable, this, nullptr, nullptr) != 0) {
            owned = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        }
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        {
            std::lock_guard lock(mutex_);
            serving_ = owned != nullptr;
            failed_ = !serving_;
            loop_ = loop;
        }
        ready_.notify_all();
        if (serving_) g_main_loop_run(loop);
        {
            std::lock_guard lock(mutex_);
            loop_ = nullptr;
        }
        if (held_ != nullptr) g_object_unref(held_);
        if (owned != nullptr) g_variant_unref(owned);
        g_main_loop_unref(loop);
        if (node != nullptr) g_dbus_node_info_unref(node);
        if (connection != nullptr) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool serving_ = false;
    bool failed_ = false;
    GMainLoop* loop_ = nullptr;
    GDBusMethodInvocation* held_ = nullptr;
    std::vector<std::string> shown_;
};

// Runs the event loop's pending work until `done` or the time is up.
template <typename Done>
bool run_loop_until(Done done, std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(RevealDownload, DoesNotWaitForTheFileManager) {
    test::TempDir root;
    PrivateBus bus(root);
    ASSERT_TRUE(bus.running());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // The folder opener the shell falls back on when the file manager refuses.
    std::filesystem::create_directories(root / "bin");
    test::write_text(root / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + (root / "opened").string() + "'\n");
    std::filesystem::permissions(root / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    ::setenv("PATH", (root / "bin").c_str(), 1);
    // The process-wide session connection must outlive this bus quietly.
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    g_dbus_connection_set_exit_on_close(session, FALSE);

    StuckFileManager manager(bus.address());
    ASSERT_TRUE(manager.serving());
    std::filesystem::create_directories(root / "clips");
    const auto file = root / "clips" / "Clip one.mp4";
    test::write_text(file, "x");
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    const std::string file_uri = uri;
    g_free(uri);

    for (int call = 0; call < 2; ++call) {
        const auto started = std::chrono::steady_clock::now();
        const auto outcome = reveal_download(file.string());
        // Waiting for the answer would take the call's whole 3 s time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "call " << call;
        EXPECT_TRUE(outcome.ok) << outcome.text;
        EXPECT_TRUE(run_loop_until([&] { return manager.shown().size() == static_cast<std::size_t>(call + 1); }))
            << "call " << call;
    }
    EXPECT_EQ(manager.shown(), (std::vector<std::string>{file_uri, file_uri}));
    // A refused call falls back to opening the folder.
    EXPECT_TRUE(run_loop_until([&] { return !test::read_text(root / "opened").empty(); }));
    EXPECT_EQ(test::read_text(root / "opened"), (root / "clips").string());
    g_object_unref(session);
}

}  // namespace
}  // namespace quorvel::downloads
