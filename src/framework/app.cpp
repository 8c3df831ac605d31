/*
 * Runs the application core: it joins the web view backend, the plugins, the command handler and
 * the pages' event listeners. AppBuilder::run builds one shared AppCore, sets the backend up, then
 * creates the configured windows and calls the setup step inside the backend's loop. A page's
 * message passes the key test and the access check before dispatch hands it to a plugin or the
 * command handler, and the answer is posted back to the loop. Events go the other way: emit
 * collects the matching listeners and posts scripts to their windows. The window map is used
 * without a lock and so belongs to the loop thread, while the event listeners and the loop-ended
 * flag each have a mutex.
 */
#include "framework/app.hpp"

#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>

#include "framework/builtin_facilities.hpp"
#include "framework/fatal.hpp"
#include "framework/page_bridge.hpp"
#include "framework/user_action.hpp"

namespace quorvel::framework {

namespace {

// Built on first use, so a hook can be registered even while other static objects are being
// constructed. The list belongs to the process, not to one AppCore, and has no lock.
std::vector<std::function<void(const AppHandle&, webview::Window&)>>& window_created_hooks() {
    static std::vector<std::function<void(const AppHandle&, webview::Window&)>> hooks;
    return hooks;
}

// A fault on the event-loop thread ends the whole program, as it would end
// any other thread that meets it.
template <class F>
auto on_loop_thread(F&& work) -> decltype(work()) {
    try {
        // The result is passed through, so callbacks that must answer a bool can use this wrapper
        // too. The catch branch yields no value, which relies on fatal_exit not returning.
        return work();
    } catch (const std::exception& fault) {
        fatal_exit(std::string("fatal fault on the main thread: ") + fault.what());
    }
}

// Starts as a plain-text 404 and is overwritten when there is an asset, so a missing one needs no
// separate response.
webview::SchemeResponse scheme_response(std::optional<AssetResponse> asset) {
    webview::SchemeResponse response;
    response.status = 404;
    response.media_type = "text/plain";
    if (!asset) return response;
    response.status = 200;
    response.body = std::move(asset->body);
    response.media_type = std::move(asset->media_type);
    if (asset->content_security_policy) {
        response.headers.emplace_back("Content-Security-Policy", std::move(*asset->content_security_policy));
    }
    return response;
}

// A file's first answer unpacks it, which can take a while: made on a worker.
webview::SchemeResponse serve(const ApplicationContext& context, BodyCache& bodies, const std::string& path) {
    if (context.assets == nullptr) return scheme_response(std::nullopt);
    return scheme_response(serve_embedded(*context.assets, context.config.security_policy, path, bodies));
}

// Later answers come from the kept bytes, at once on the event loop: a hand-off
// to a worker and back costs two thread wake-ups for nothing, which stall
// the page's fetches on a busy machine.
std::optional<webview::SchemeResponse> serve_ready(const ApplicationContext& context, BodyCache& bodies,
                                                   const std::string& path) {
    // An empty optional means "not unpacked yet, ask serve". Without assets there is nothing to
    // wait for, so the 404 is given at once.
    if (context.assets == nullptr) return scheme_response(std::nullopt);
    auto kept = serve_kept(*context.assets, context.config.security_policy, path, bodies);
    // A known path can still hold no response; that becomes an immediate 404 below instead of a
    // trip to a worker.
    if (!kept.known) return std::nullopt;
    return scheme_response(std::move(kept.response));
}

// One registration made for a page. The id goes into the delivery script, and label, event and id
// together are what remove_event_listener matches.
struct EventListener {
    std::string window_label;
    std::string event;
    unsigned long id;
};

// Calls that fail the bridge's key test are never answered; their reply
// objects are kept (a bounded number) so the page's promise stays pending.
constexpr std::size_t kUnansweredKept = 64;

}  // namespace

// State shared by the AppHandle copies. Posted work holds a strong reference, so the core outlives
// it; window callbacks hold weak ones, because the core owns the windows and a strong reference
// would form a cycle.
class AppCore : public std::enable_shared_from_this<AppCore> {
public:
    AppCore(ApplicationContext context, std::shared_ptr<StateRegistry> registry, webview::Backend& backend)
        : context_(std::move(context)),
          paths_(context_.config.identity.identifier),
          registry_(std::move(registry)),
          backend_(backend),
          bridge_key_(make_bridge_key()) {}

    // Must stay declared before paths_, which is initialised from the identifier stored in it.
    ApplicationContext context_;
    PathResolver paths_;
    std::shared_ptr<StateRegistry> registry_;
    webview::Backend& backend_;
    std::string bridge_key_;
    // Order matters: dispatch and new-window requests try the plugins from the front, and the
    // first match wins.
    std::vector<std::unique_ptr<Plugin>> plugins_;
    CommandHandler handler_;
    std::vector<WindowEventListener> listeners_;
    std::map<std::string, std::unique_ptr<webview::Window>> windows_;
    std::deque<webview::PageReply> unanswered_;
    // Served files' unpacked bytes, for the scheme handler's worker threads
    // and the event loop.
    BodyCache bodies_;
    // One gate for the whole application, so that several windows cannot each claim the same user
    // action.
    UserActionGate foreign_opens_;
    std::mutex events_mutex_;
    std::vector<EventListener> event_listeners_;
    // Once the loop has ended the backend may be gone: later posts and exits
    // from other threads are dropped (a waiter sees its promise broken).
    std::mutex loop_mutex_;
    bool loop_ended_ = false;

    // The lock is held through the backend's call, so end_loop cannot slip in between the check
    // and the use. The backend must therefore queue the work: run inside this call, it would lock
    // loop_mutex_ again as soon as it posted something.
    void post(std::function<void()> work) {
        std::lock_guard lock(loop_mutex_);
        if (!loop_ended_) backend_.post(std::move(work));
    }
    void post_after(std::chrono::milliseconds delay, std::function<void()> work) {
        std::lock_guard lock(loop_mutex_);
        if (!loop_ended_) backend_.post_after(delay, std::move(work));
    }
    void quit(int code) {
        std::lock_guard lock(loop_mutex_);
        if (!loop_ended_) backend_.quit(code);
    }
    // Waits for a post, delayed post or quit already under way on another thread; those that come
    // later do nothing.
    void end_loop() {
        std::lock_guard lock(loop_mutex_);
        loop_ended_ = true;
    }

    void window_event(const std::string& label, WindowEventKind kind) {
        const auto it = windows_.find(label);
        if (it == windows_.end()) return;
        AppHandle handle(shared_from_this());
        // A listener may create another window, since inserting into the map leaves `it` valid.
        // Erasing this window here would not, which is one more reason why window_gone defers it.
        for (auto& listener : listeners_) listener(handle, *it->second, kind);
    }

    // Listeners hear of the end while get_window still finds the window. The label stays taken
    // until the posted erase has run, so create_window refuses to reuse it before then.
    void window_gone(const std::string& label) {
        window_event(label, WindowEventKind::Destroyed);
        forget_listeners(label);
        // The toolkit is still inside the window's own signal: let it go later.
        auto self = shared_from_this();
        backend_.post([self, label] {
            self->windows_.erase(label);
            // Hidden windows count as well: the program ends with code 0 when the map is empty,
            // not when nothing is visible.
            if (self->windows_.empty()) self->backend_.quit(0);
        });
    }

    // Only the application's own page may send the user outside on its own.
    // Any other page needs the user's action, and one action opens one
    // address however many windows its handler asks for.
    bool may_open_outside(const webview::NewWindowRequest& request) {
        // Returns before the gate is asked, so the application's own page does not use up an
        // action that a foreign page could need.
        if (is_local_page(request.page_url)) return true;
        if (!request.user_gesture) return false;
        return foreign_opens_.starts_an_action(UserActionGate::Clock::now());
    }

    // Opening an address can take a while; the next request's gap counts from here.
    void opened_outside(const webview::NewWindowRequest& request) {
        if (!is_local_page(request.page_url)) foreign_opens_.handled(UserActionGate::Clock::now());
    }

    // Used when a window is destroyed and when its page is replaced: in both cases the ids belong
    // to a page that is gone.
    void forget_listeners(const std::string& label) {
        std::lock_guard lock(events_mutex_);
        std::erase_if(event_listeners_, [&](const EventListener& l) { return l.window_label == label; });
    }

    // The order of the checks is fixed: key, access, the message's own refusal, then dispatch. A
    // caller without access thus gets the access refusal and learns nothing about what else was
    // wrong with its message.
    void page_message(const std::string& label, const webview::PageMessage& message, webview::PageReply reply) {
        auto call = parse_bridge_message(message.body, bridge_key_);
        if (!call) {
            unanswered_.push_back(std::move(reply));
            // With 64 replies kept, the 65th pushes out the oldest, so a page sending bad keys
            // cannot make the queue grow without end.
            if (unanswered_.size() > kUnansweredKept) unanswered_.pop_front();
            return;
        }
        // Answers go back on the event-loop thread, whichever thread answers.
        auto self = shared_from_this();
        auto responder = [self, reply = std::move(reply)](bool ok, nlohmann::ordered_json value) {
            // A failure given as a string goes through page_text; successes and structured
            // failures go through page_json. So (true, "a") is sent as JSON and (false, "a") as
            // text. The text is made on the answering thread, and just the reply itself waits for
            // the loop.
            std::string text = ok || !value.is_string() ? page_json(value) : page_text(value.get<std::string>());
            self->post([reply, ok, text = std::move(text)] { reply(ok, text); });
        };
        // Judged by the address of the page that sent the message, not by the window's label,
        // because a window can navigate to a foreign page and keep its label.
        const Caller caller{label, is_local_page(message.page_url)};
        // Without an access check configured, commands from pages are refused, not let through.
        if (context_.access_check == nullptr) {
            responder(false, "Command " + call->command + " not allowed by ACL");
            return;
        }
        if (auto refusal = context_.access_check(call->command, caller)) {
            responder(false, *refusal);
            return;
        }
        if (call->refusal) {
            responder(false, *call->refusal);
            return;
        }
        AppHandle(self).dispatch(call->command, std::move(call->args), std::move(responder), std::move(call->bytes),
                                 label);
    }
};

const ApplicationContext& AppHandle::context() const { return core_->context_; }
const PathResolver& AppHandle::path() const { return core_->paths_; }
const StateRegistry& AppHandle::registry() const { return *core_->registry_; }

// The pointer is borrowed: it ends with the erase that window_gone posts, so look the window up
// again by label instead of keeping it across loop turns.
webview::Window* AppHandle::get_window(const std::string& label) const {
    const auto it = core_->windows_.find(label);
    return it == core_->windows_.end() ? nullptr : it->second.get();
}

void AppHandle::exit(int code) const { core_->quit(code); }

// The work is queued even when the caller is already on the loop thread, so code there must not
// block waiting for it.
void AppHandle::run_on_main_thread(std::function<void()> work) const {
    core_->post([work = std::move(work)] { on_loop_thread([&] { work(); }); });
}

void AppHandle::run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> work) const {
    core_->post_after(delay, [work = std::move(work)] { on_loop_thread([&] { work(); }); });
}

void AppHandle::show_open_dialog(const std::string& window_label, const webview::OpenDialogOptions& options,
                                 std::function<void(std::vector<std::string>)> done) const {
    core_->backend_.show_open_dialog(get_window(window_label), options, std::move(done));
}

// Duplicates are not filtered: registering the same id twice delivers each event twice, and one
// removal takes both away.
void AppHandle::add_event_listener(const std::string& window_label, const std::string& event, unsigned long id) const {
    std::lock_guard lock(core_->events_mutex_);
    core_->event_listeners_.push_back({window_label, event, id});
}

void AppHandle::remove_event_listener(const std::string& window_label, const std::string& event,
                                      unsigned long id) const {
    std::lock_guard lock(core_->events_mutex_);
    std::erase_if(core_->event_listeners_, [&](const EventListener& l) {
        return l.window_label == window_label && l.event == event && l.id == id;
    });
}

// Can be called from other threads: the targets are copied under the lock, and windows are looked
// up later on the loop. A listener removed in between can still be sent this event.
void AppHandle::emit(const std::string& event, const nlohmann::ordered_json& payload) const {
    std::vector<EventListener> targets;
    {
        // The scope releases this lock before post takes loop_mutex_, so the two mutexes are not
        // held together here.
        std::lock_guard lock(core_->events_mutex_);
        for (const auto& listener : core_->event_listeners_) {
            if (listener.event == event) targets.push_back(listener);
        }
    }
    if (targets.empty()) return;
    auto core = core_;
    core_->post([core, targets = std::move(targets), payload] {
        for (const auto& target : targets) {
            const auto it = core->windows_.find(target.window_label);
            // The window may have gone between the emit and this turn of the loop; its delivery is
            // skipped and the others go on.
            if (it == core->windows_.end()) continue;
            it->second->evaluate_script(event_delivery_script(target.id, payload), [](webview::ScriptResult) {});
        }
    });
}

// Answers a borrowed pointer or an error text. Of the callbacks in `extra`, the close, destroyed,
// page-replaced and page-message ones are overwritten, the navigation policy is wrapped, and a
// new-window handler is kept if given.
std::variant<webview::Window*, std::string> AppHandle::create_window(const WindowConfig& entry,
                                                                     webview::WindowCallbacks extra) const {
    if (core_->windows_.count(entry.label) != 0) {
        return "a window with label `" + entry.label + "` already exists";
    }
    webview::WindowOptions options;
    options.label = entry.label;
    options.url = std::string(kAppOrigin) + "/" + entry.page;
    options.title = entry.title;
    options.width = entry.width;
    options.height = entry.height;
    options.min_size = entry.min_size;
    options.max_size = entry.max_size;
    options.resizable = entry.resizable;
    options.maximizable = entry.maximizable;
    options.minimizable = entry.minimizable;
    options.closable = entry.closable;
    options.decorations = entry.decorations;
    options.visible = entry.visible;
    options.focus = entry.focus;
    options.maximized = entry.maximized;
    options.fullscreen = entry.fullscreen;
    options.always_on_top = entry.always_on_top;
    options.skip_taskbar = entry.skip_taskbar;
    options.background = entry.background;
    options.zoom_hotkeys = entry.zoom_hotkeys;
    const auto& icon = core_->context_.default_icon;
    options.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
    options.icon_size = icon.width;
    // The key goes to the application's own pages only.
    options.document_start_scripts.push_back({bridge_page_script(), std::string(kAppOrigin)});
    options.document_start_scripts.push_back(
        {bridge_channel_script(core_->bridge_key_), std::string(kAppOrigin), webview::ScriptWorld::bridge});
    for (const auto& plugin : core_->plugins_) {
        for (auto& script : plugin->document_start_scripts()) {
            // Unlike the bridge scripts these name no origin, so the bridge key must not be put
            // into one.
            options.document_start_scripts.push_back({std::move(script), std::nullopt});
        }
    }

    std::weak_ptr<AppCore> weak = core_;
    const std::string label = entry.label;
    webview::WindowCallbacks callbacks = std::move(extra);
    callbacks.close_requested = [weak, label] {
        return on_loop_thread([&] {
            if (auto core = weak.lock()) core->window_event(label, WindowEventKind::CloseRequested);
            // The answer is true whatever the listeners do; window_event reports nothing back that
            // could change it.
            return true;
        });
    };
    callbacks.destroyed = [weak, label] {
        on_loop_thread([&] {
            if (auto core = weak.lock()) core->window_gone(label);
        });
    };
    callbacks.page_replaced = [weak, label] {
        if (auto core = weak.lock()) core->forget_listeners(label);
    };
    // Nothing in the application goes to a local file: from its own page
    // that is what a file dropped on the window does. Whoever makes the
    // window decides the rest.
    callbacks.navigation_policy = [rest = std::move(callbacks.navigation_policy)](const std::string& from,
                                                                                  const std::string& to) {
        if (is_local_page(from) && to.starts_with("file:")) return webview::NavigationChoice::keep_page;
        return rest ? rest(from, to) : webview::NavigationChoice::load;
    };
    callbacks.page_message = [weak, label](const webview::PageMessage& message, webview::PageReply reply) {
        on_loop_thread([&] {
            if (auto core = weak.lock()) core->page_message(label, message, std::move(reply));
        });
    };
    if (!callbacks.new_window_requested) {
        callbacks.new_window_requested = [weak](const webview::NewWindowRequest& request) {
            return on_loop_thread([&] {
                auto core = weak.lock();
                if (!core) return false;
                // A request that is turned down answers true, like one a plugin took; false is
                // left for a request no plugin wanted or a core that is gone.
                if (!core->may_open_outside(request)) return true;
                bool handled = false;
                for (auto& plugin : core->plugins_) {
                    if (plugin->open_new_window(AppHandle(core), request.url)) {
                        handled = true;
                        break;
                    }
                }
                // Reported after the plugins have run, and also when none of them took the
                // address, so the gate's gap starts at the end of the handling.
                core->opened_outside(request);
                return handled;
            });
        };
    }
    auto made = core_->backend_.create_window(options, std::move(callbacks));
    // Nothing has been stored yet, so after a failure the label is free for another attempt.
    if (auto* error = std::get_if<std::string>(&made)) return *error;
    auto& window = std::get<std::unique_ptr<webview::Window>>(made);
    webview::Window* raw = window.get();
    core_->windows_.emplace(entry.label, std::move(window));
    // Runs after the window is in the map, so a hook can already find it by its label.
    for (auto& hook : window_created_hooks()) hook(*this, *raw);
    return raw;
}

// The name is cut at the first separator: the part before picks the plugin, the rest is the
// command, later separators included. Names without one go to the application's handler. Access is
// not checked here; page_message does that beforehand for calls from pages.
void AppHandle::dispatch(const std::string& full_name, nlohmann::ordered_json args,
                         std::function<void(bool ok, nlohmann::ordered_json value)> responder,
                         std::optional<std::string> bytes_payload, const std::string& window_label) const {
    const auto separator = full_name.find(kFacilitySeparator);
    if (separator != std::string::npos) {
        const std::string facility = full_name.substr(0, separator);
        const std::string command = full_name.substr(separator + 1);
        for (auto& plugin : core_->plugins_) {
            if (plugin->name() != facility) continue;
            Invocation invocation(command, std::move(args), *this, responder, std::move(bytes_payload), window_label);
            // The responder was copied into the invocation, so it can still answer here. A plugin
            // must therefore return false only when it has not answered and will not; the same
            // holds for the command handler below.
            if (!plugin->handle(command, invocation)) responder(false, "Command " + command + " not found");
            return;
        }
        responder(false, "plugin " + facility + " not found");
        return;
    }
    if (core_->handler_ &&
        core_->handler_(Invocation(full_name, std::move(args), *this, responder, std::move(bytes_payload), window_label))) {
        return;
    }
    responder(false, "Command " + full_name + " not found");
}

// Built-in facilities come first in the list, so they win over an added plugin of the same name.
AppBuilder::AppBuilder() : registry_(std::make_shared<StateRegistry>()), plugins_(builtin_facilities()) {}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> facility) {
    plugins_.push_back(std::move(facility));
    return *this;
}

// A second call replaces the handler, as it does for setup; plugin and on_window_event add to
// their lists instead.
AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
    setup_ = std::move(step);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventListener listener) {
    listeners_.push_back(std::move(listener));
    return *this;
}

// Moves the plugins, handler, listeners and setup step out of the builder, so a builder is good
// for one run. Answers an exit code or an error text.
std::variant<int, std::string> AppBuilder::run(ApplicationContext context, webview::Backend& backend) {
    auto core = std::make_shared<AppCore>(std::move(context), registry_, backend);
    core->plugins_ = std::move(plugins_);
    core->handler_ = std::move(handler_);
    core->listeners_ = std::move(listeners_);
    AppHandle handle(core);

    backend.set_app_scheme(
        kAppScheme, [core](const std::string& path) { return serve(core->context_, core->bodies_, path); },
        [core](const std::string& path) { return serve_ready(core->context_, core->bodies_, path); });
    // When the data directory cannot be resolved the start goes on, and the backend is simply not
    // given a folder.
    if (auto data = core->paths_.app_data_dir(); auto* folder = std::get_if<std::filesystem::path>(&data)) {
        backend.set_data_folder(*folder / "webview");
    }

    for (auto& facility : core->plugins_) {
        // A facility that fails here ends the start as a failed run, with
        // the program's own exit path, not as an uncaught fault.
        try {
            // A facility can end the start with an exit code of its own; the loop is then not
            // entered and no configured window is made.
            if (auto code = facility->on_build(handle)) return *code;
        } catch (const std::exception& fault) {
            return "the facility " + facility->name() + " failed while the application was built: " + fault.what();
        }
    }

    backend.on_forced_end(&say_last_words);
    auto setup = std::move(setup_);
    auto outcome = backend.run([core, handle, setup] {
        on_loop_thread([&] {
            for (const auto& entry : core->context_.config.windows) {
                // Entries not marked for creation are skipped here and can be made later through
                // create_window. Setup runs after this loop, so it finds the configured windows by
                // label.
                if (!entry.create) continue;
                if (auto made = handle.create_window(entry, {}); auto* error = std::get_if<std::string>(&made)) {
                    fatal_exit("Failed to setup app: " + *error);
                }
            }
            if (!setup) return;
            if (auto error = setup(handle)) {
                fatal_exit("Failed to setup app: error encountered during setup hook: " + *error);
            }
        });
    });
    // Comes before the facilities are destroyed, so that whatever they or their threads still post
    // while ending is dropped instead of reaching the backend.
    core->end_loop();
    // The facilities end with the run (the single-instance key is given up).
    core->plugins_.clear();
    return outcome;
}

// Applies to windows created from now on; those already open are not visited.
void add_window_created_hook(std::function<void(const AppHandle&, webview::Window&)> hook) {
    window_created_hooks().push_back(std::move(hook));
}

}  // namespace quorvel::framework
