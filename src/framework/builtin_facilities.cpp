/*
 * Answers the page's commands for the application's name, version and identifier and for adding
 * and removing event listeners, and fills in names that have no commands. A handler returns false
 * for a command it does not know, and true once it has settled the invocation with resolve or
 * reject. The list is built anew on each call and belongs to the caller.
 */
#include "framework/builtin_facilities.hpp"

#include "framework/command_args.hpp"

namespace quorvel::framework {
namespace {

class AppFacility final : public Plugin {
public:
    std::string name() const override { return "app"; }
    bool handle(const std::string& command, Invocation& invocation) override {
        const auto& identity = invocation.app().context().config.identity;
        if (command == "name") invocation.resolve(identity.product_name);
        else if (command == "version") invocation.resolve(identity.version);
        else if (command == "identifier") invocation.resolve(identity.identifier);
        else return false;
        return true;
    }
};

class EventFacility final : public Plugin {
public:
    std::string name() const override { return "event"; }
    bool handle(const std::string& command, Invocation& invocation) override {
        if (command != "listen" && command != "unlisten") return false;
        auto event = required_text(invocation, "event");
        if (!event.ok()) {
            // A refused call still counts as handled: returning false here would say that the
            // command is unknown.
            invocation.reject(event.error);
            return true;
        }
        // The page sends the same number under two keys. A listen with `handler` 3 resolves to 3,
        // and the page later sends that 3 as `eventId` to unlisten.
        auto listener = required_unsigned(invocation, command == "listen" ? "handler" : "eventId");
        if (!listener.ok()) {
            invocation.reject(listener.error);
            return true;
        }
        if (command == "listen") {
            // Each page numbers its listeners from 1, so the window label is needed to tell
            // listener 1 of one window from listener 1 of another.
            invocation.app().add_event_listener(invocation.window_label(), *event.value, *listener.value);
            invocation.resolve(*listener.value);
        } else {
            invocation.app().remove_event_listener(invocation.window_label(), *event.value, *listener.value);
            invocation.resolve(nullptr);
        }
        return true;
    }
};

// A facility the page may be granted but whose commands are not provided.
class EmptyFacility final : public Plugin {
public:
    explicit EmptyFacility(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    bool handle(const std::string&, Invocation&) override { return false; }

private:
    std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> builtin_facilities() {
    std::vector<std::unique_ptr<Plugin>> facilities;
    facilities.push_back(std::make_unique<AppFacility>());
    facilities.push_back(std::make_unique<EventFacility>());
    for (const char* name : {"image", "menu", "path", "resources", "tray", "webview", "window"}) {
        facilities.push_back(std::make_unique<EmptyFacility>(name));
    }
    return facilities;
}

}  // namespace quorvel::framework
