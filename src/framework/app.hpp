#pragma once
// Our desktop-application layer: an application is assembled with an
// AppBuilder (facilities, managed state, one command handler, one setup
// step, window-event listeners) and run with an ApplicationContext on a web
// view backend. Everything runs on the event-loop thread unless it says so.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/config.hpp"
#include "framework/path_resolver.hpp"
#include "framework/state.hpp"
#include "webview/webview.hpp"

namespace quorvel::framework {

class AppCore;
class WeakAppHandle;

enum class WindowEventKind { CloseRequested, Destroyed };

// A cheap, copyable handle to the running application; usable from any
// thread for state lookup, path resolution, posting and exiting. Window
// access is for the event-loop thread only.
class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

    template <class T>
    T& state() const {
        return registry().get<T>();
    }
    template <class T>
    T* try_state() const {
        return registry().try_get<T>();
    }

    const ApplicationContext& context() const;
    const PathResolver& path() const;
    WeakAppHandle downgrade() const;

    // Event-loop thread only: the window with this label, if it exists.
    webview::Window* get_window(const std::string& label) const;

    // Ends the event loop; the process then exits with `code`. Any thread.
    void exit(int code) const;
    // Runs `work` on the event-loop thread. Any thread.
    void run_on_main_thread(std::function<void()> work) const;
    // Runs `work` on the event-loop thread once `delay` has passed.
    // Event-loop thread only.
    void run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> work) const;

    // Event-loop thread only: the native open dialog over a window.
    void show_open_dialog(const std::string& window_label, const webview::OpenDialogOptions& options,
                          std::function<void(std::vector<std::string>)> done) const;

    // Event-loop thread only: makes a window from a configured entry.
    std::variant<webview::Window*, std::string> create_window(const WindowConfig& entry,
                                                              webview::WindowCallbacks extra) const;

    // Routes one page call that passed the access check: a facility command
    // ("<facility>/<command>") to its facility, any other name to the command
    // handler. Unknown names are rejected with the framework's texts. The
    // responder may be called from any thread.
    void dispatch(const std::string& full_name, nlohmann::ordered_json args,
                  std::function<void(bool ok, nlohmann::ordered_json value)> responder,
                  std::optional<std::string> bytes_payload = std::nullopt,
                  const std::string& window_label = "main") const;

    // Sends an event to every page listener of that name. Any thread.
    void emit(const std::string& event, const nlohmann::ordered_json& payload) const;
    void add_event_listener(const std::string& window_label, const std::string& event, unsigned long id) const;
    void remove_event_listener(const std::string& window_label, const std::string& event, unsigned long id) const;

private:
    const StateRegistry& registry() const;
    std::shared_ptr<AppCore> core_;
};

// A handle that does not keep the application alive (for objects the
// application itself owns).
class WeakAppHandle {
public:
    explicit WeakAppHandle(std::weak_ptr<AppCore> core) : core_(std::move(core)) {}
    std::optional<AppHandle> lock() const {
        if (auto core = core_.lock()) return AppHandle(std::move(core));
        return std::nullopt;
    }

private:
    std::weak_ptr<AppCore> core_;
};

inline WeakAppHandle AppHandle::downgrade() const { return WeakAppHandle(core_); }

// One page command on its way to a handler. It is answered exactly once:
// resolve() or reject(); an invocation dropped unanswered answers nothing.
class Invocation {
public:
    using Responder = std::function<void(bool ok, nlohmann::ordered_json value)>;

    Invocation(std::string command, nlohmann::ordered_json args, AppHandle app, Responder responder,
               std::optional<std::string> bytes_payload = std::nullopt, std::string window_label = "main")
        : command_(std::move(command)),
          args_(std::move(args)),
          bytes_(std::move(bytes_payload)),
          app_(std::move(app)),
          responder_(std::move(responder)),
          window_label_(std::move(window_label)) {}

    const std::string& command() const { return command_; }
    const nlohmann::ordered_json& args() const { return args_; }
    bool has_bytes_payload() const { return bytes_.has_value(); }
    const AppHandle& app() const { return app_; }
    const std::string& window_label() const { return window_label_; }

    void resolve(nlohmann::ordered_json value) { answer(true, std::move(value)); }
    void reject(nlohmann::ordered_json value) { answer(false, std::move(value)); }

private:
    void answer(bool ok, nlohmann::ordered_json value) {
        if (!responder_) return;
        auto responder = std::move(responder_);
        responder_ = nullptr;
        responder(ok, std::move(value));
    }

    std::string command_;
    nlohmann::ordered_json args_;
    std::optional<std::string> bytes_;
    AppHandle app_;
    Responder responder_;
    std::string window_label_;
};

// Answers true when it recognised the command (and has answered, or will).
using CommandHandler = std::function<bool(Invocation)>;
// Answers an error text when the step failed.
using SetupStep = std::function<std::optional<std::string>(AppHandle)>;
using WindowEventListener = std::function<void(const AppHandle&, webview::Window&, WindowEventKind)>;

// A built-in facility: commands addressed as "<name>|<command>" by the page.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string name() const = 0;
    // Runs while the application is built, before the event loop. Answer an
    // exit code to end the process at once (for example a hand-over).
    virtual std::optional<int> on_build(const AppHandle&) { return std::nullopt; }
    // Answers true when the facility knows the command (and answered it).
    virtual bool handle(const std::string& command, Invocation& invocation) = 0;
    // Scripts the facility adds at document start to every page.
    virtual std::vector<std::string> document_start_scripts() const { return {}; }
    // A link or window.open() that wants a new window; true when handled.
    virtual bool open_new_window(const AppHandle&, const std::string&) { return false; }
};

class AppBuilder {
public:
    AppBuilder();

    AppBuilder& plugin(std::unique_ptr<Plugin> facility);
    template <class T>
    AppBuilder& manage(std::shared_ptr<T> value) {
        registry_->manage<T>(std::move(value));
        return *this;
    }
    AppBuilder& invoke_handler(CommandHandler handler);
    AppBuilder& setup(SetupStep step);
    AppBuilder& on_window_event(WindowEventListener listener);

    // Builds the application and runs its event loop on this thread. Answers
    // the code the process must end with (the loop ended, or a facility
    // ended the start), or the framework's error text when no loop could
    // run. A failed setup step ends the process itself.
    std::variant<int, std::string> run(ApplicationContext context, webview::Backend& backend);

private:
    std::shared_ptr<StateRegistry> registry_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    CommandHandler handler_;
    SetupStep setup_;
    std::vector<WindowEventListener> listeners_;
};

// Called with every window the framework creates (test instrumentation
// attaches here). Register before the run.
void add_window_created_hook(std::function<void(const AppHandle&, webview::Window&)> hook);

// Joins a facility's name and one of its commands into the name a page sends.
inline constexpr char kFacilitySeparator = '/';

// The custom scheme and host under which the embedded files are served.
inline constexpr const char* kAppScheme = "quorvel";
inline constexpr const char* kAppOrigin = "quorvel://app";

}  // namespace quorvel::framework
