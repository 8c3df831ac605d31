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

// A file manager on the bus, served from its own thread: it shows the file,
// refuses, or holds every call unanswered.
enum class Manner { Shows, Refuses, Holds };

class FileManager {
public:
    FileManager(const std::string& address, Manner manner) : manner_(manner) {
        thread_ = std::thread([this, address] { serve(address); });
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, 5s, [this] { return serving_ || failed_; });
    }
    ~FileManager() {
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
        auto* self = static_cast<FileManager*>(self_pointer);
        const gchar** uris = nullptr;
        const gchar* startup = nullptr;
        g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
        std::lock_guard lock(self->mutex_);
        self->shown_.push_back(uris != nullptr && uris[0] != nullptr ? uris[0] : "");
        g_free(uris);
        switch (self->manner_) {
            case Manner::Shows: g_dbus_method_invocation_return_value(invocation, nullptr); break;
            case Manner::Refuses:
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
                break;
            case Manner::Holds: self->held_.push_back(invocation); break;  // never answered while the test runs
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
        static const GDBusInterfaceVTable vtable = {&FileManager::on_call, nullptr, nullptr, {}};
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
        for (auto* held : held_) g_object_unref(held);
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

    Manner manner_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool serving_ = false;
    bool failed_ = false;
    GMainLoop* loop_ = nullptr;
    std::vector<GDBusMethodInvocation*> held_;
    std::vector<std::string> shown_;
};

// The answer is what became of the request: the file manager showed the
// file, or the folder opener (the fallback) opened its folder, or neither.
TEST(RevealDownload, AnswersWhatBecameOfTheRequest) {
    test::TempDir root;
    PrivateBus bus(root);
    ASSERT_TRUE(bus.running());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // The process-wide session connection must outlive this bus quietly.
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    g_dbus_connection_set_exit_on_close(session, FALSE);

    std::filesystem::create_directories(root / "clips");
    const auto file = root / "clips" / "Clip one.mp4";
    test::write_text(file, "x");
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    const std::string file_uri = uri;
    g_free(uri);

    struct Case {
        const char* name;
        std::optional<Manner> manager;  // none: nobody serves the name
        std::optional<int> opener_exit;  // none: no opener on the search path
        TextOutcome expected;
        bool folder_opened;
    };
    const Case cases[] = {
        {"the file manager shows it", Manner::Shows, 0, {true, ""}, false},
        {"it refuses; the folder opens", Manner::Refuses, 0, {true, ""}, true},
        {"it never answers; the folder opens after its time", Manner::Holds, 0, {true, ""}, true},
        {"no file manager; the folder opens", std::nullopt, 0, {true, ""}, true},
        {"no file manager and the opener fails", std::nullopt, 3,
         {false, "could not open the file manager: the desktop could not open it (xdg-open ended with code 3)"}, true},
        {"it refuses and the opener fails", Manner::Refuses, 4,
         {false, "could not open the file manager: the desktop could not open it (xdg-open ended with code 4)"}, true},
        {"no file manager and no opener", std::nullopt, std::nullopt,
         {false, "could not open the file manager: No such file or directory (os error 2)"}, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bin = root / ("bin" + std::to_string(++round));
        const auto opened = root / ("opened" + std::to_string(round));
        std::filesystem::create_directories(bin);
        if (c.opener_exit) {
            test::write_text(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + "'\nexit " +
                                                   std::to_string(*c.opener_exit) + "\n");
            std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        }
        ::setenv("PATH", bin.c_str(), 1);
        std::optional<FileManager> manager;
        if (c.manager) {
            manager.emplace(bus.address(), *c.manager);
            ASSERT_TRUE(manager->serving());
        }
        const auto outcome = reveal_download(file.string());
        EXPECT_EQ(outcome.ok, c.expected.ok);
        EXPECT_EQ(outcome.text, c.expected.text);
        // The opener has exited by the time the answer came.
        EXPECT_EQ(test::read_text(opened), c.folder_opened ? (root / "clips").string() : "");
        if (manager) EXPECT_EQ(manager->shown(), std::vector<std::string>{file_uri});
    }
    g_object_unref(session);
}

}  // namespace
}  // namespace quorvel::downloads
