#include "startup/facilities.hpp"

#include <cstdio>
#include <filesystem>
#include <future>
#include <set>
#include <string_view>

#include "backend/shell_folders.hpp"
#include "framework/command_args.hpp"
#include "framework/task_runtime.hpp"
#include "platform/plain_text.hpp"
#include "platform/shell_open.hpp"
#include "platform/single_instance.hpp"
#include "platform/system_text.hpp"

namespace quorvel::startup {
namespace {

using Json = nlohmann::ordered_json;

// Clicks on anchors with target _blank and an outside address open in the
// default program instead of navigating the page.
constexpr const char* kLinkScript = R"JS((function () {
  function start() {
    document.body.addEventListener("click", function (event) {
      var node = event.target;
      while (node && !(node.tagName && node.tagName.toUpperCase() === "A")) node = node.parentElement;
      if (!node) return;
      var address = node.href;
      if (!address || !/^(https?:\/\/|mailto:|tel:)/.test(address) || node.target !== "_blank") return;
      var shell = window.__QUORVEL_SHELL__;
      if (!shell) return;
      event.preventDefault();
      shell.invoke("shell/open", { path: address }).catch(function (error) { console.error(error); });
    });
  }
  if (document.readyState === "interactive" || document.readyState === "complete") start();
  else document.addEventListener("DOMContentLoaded", start);
})();)JS";

class SingleInstanceFacility final : public framework::Plugin {
public:
    explicit SingleInstanceFacility(std::vector<std::string> args) : args_(std::move(args)) {}
    std::string name() const override { return "single-instance"; }
    bool handle(const std::string&, framework::Invocation&) override { return false; }

    std::optional<int> on_build(const framework::AppHandle& app) override {
        platform::HandOver hand_over{args_, current_folder()};
        std::optional<std::filesystem::path> own_folder;
        if (auto folder = app.path().app_data_dir(); auto* path = std::get_if<std::filesystem::path>(&folder)) {
            own_folder = *path;
        }
        const auto log = [folder = backend::shell_data_dir(app.path())](const std::string& text) {
            backend::append_shell_log(folder, "[shell] " + text);
        };
        // Each place passed over is logged: a copy that cannot be reached
        // shows up as a second window, and the log says why.
        auto outcome = platform::claim_single_instance(app.path().identifier(), hand_over, own_folder, log);
        if (std::holds_alternative<platform::HandedOver>(outcome)) return 0;
        if (std::holds_alternative<platform::NoPrivatePlace>(outcome)) {
            log("no private folder for the single-instance key (data folder, runtime folder, temporary folder): "
                "this copy starts as a further full copy");
            return std::nullopt;
        }
        if (std::holds_alternative<platform::Unreachable>(outcome)) {
            log("another copy holds the single-instance key but cannot be reached: this copy starts as a further "
                "full copy");
            return std::nullopt;
        }
        if (std::holds_alternative<platform::NotAnswered>(outcome)) {
            // A second full copy would fight the running one for the backend.
            std::fprintf(stderr, "another copy of this program is running but did not answer; this one ends\n");
            return 1;
        }
        if (std::holds_alternative<platform::Refused>(outcome)) {
            std::fprintf(stderr, "another copy of this program is running but could not take this start; this one ends\n");
            return 1;
        }
        if (auto* claim = std::get_if<std::unique_ptr<platform::InstanceClaim>>(&outcome)) {
            claim_ = std::move(*claim);
            claim_->start_receiving([weak = app.downgrade()](const platform::HandOver& received) {
                auto running = weak.lock();
                if (!running) return;
                // Handled on the event-loop thread; the sender waits for it,
                // but not longer than a busy event loop would make it.
                auto handled = std::make_shared<std::promise<void>>();
                auto done = handled->get_future();
                running->run_on_main_thread([handle = *running, received, handled] {
                    focus_existing_instance(handle, received.args, received.working_dir);
                    handled->set_value();
                });
                (void)done.wait_for(platform::kHandOverHandleTime);
            });
        }
        return std::nullopt;  // running copy, or unreachable: start fully
    }

private:
    static std::string current_folder() {
        std::error_code error;
        auto folder = std::filesystem::current_path(error);
        return error ? std::string() : folder.string();
    }

    std::vector<std::string> args_;
    std::unique_ptr<platform::InstanceClaim> claim_;
};

class ShellOpenFacility final : public framework::Plugin {
public:
    std::string name() const override { return "shell"; }
    std::vector<std::string> document_start_scripts() const override { return {kLinkScript}; }

    bool handle(const std::string& command, framework::Invocation& invocation) override {
        if (command != "open") return false;
        auto path = framework::required_text(invocation, "path");
        if (!path.ok()) {
            invocation.reject(path.error);
            return true;
        }
        auto with = framework::optional_text(invocation, "with");
        if (!with.ok()) {
            invocation.reject(with.error);
            return true;
        }
        if (!shell_open_allows(*path.value)) {
            invocation.reject(std::string("Scoped command argument at position 0 was found, but failed regex validation ") +
                              kShellOpenPattern);
            return true;
        }
        // The answer is the opener's outcome, which is waited for off the window.
        auto shared = std::make_shared<framework::Invocation>(std::move(invocation));
        auto failure = std::make_shared<std::optional<std::string>>();
        framework::TaskRuntime::shared().spawn_blocking(
            [address = *path.value, failure] { *failure = platform::open_with_default_handler(address); },
            [shared, failure](std::optional<std::string> fault) {
                if (fault) shared->reject("the open task did not finish: " + *fault);
                else if (*failure) shared->reject(**failure);
                else shared->resolve(nullptr);
            });
        return true;
    }

    bool open_new_window(const framework::AppHandle&, const std::string& url) override {
        // window.open() of an outside address opens in the default program
        // under the same rule; the page never gets a second window. Nobody
        // waits for the outcome.
        if (shell_open_allows(url) && !platform::holds_nul(url)) {
            framework::TaskRuntime::shared().spawn_blocking(
                [url] { (void)platform::open_with_default_handler(url); }, [](std::optional<std::string>) {});
        }
        return true;
    }
};

class DialogFacility final : public framework::Plugin {
public:
    std::string name() const override { return "dialog"; }

    bool handle(const std::string& command, framework::Invocation& invocation) override {
        if (command != "open") return false;
        // A page that asks again while its dialog is open would stack one
        // native dialog over the other.
        const std::string window = invocation.window_label();
        if (open_in_->count(window) != 0) {
            invocation.reject("a dialog is already open in this window");
            return true;
        }
        const auto refused = [&invocation](const auto& read) {
            if (!read.ok()) invocation.reject(read.error);
            return !read.ok();
        };
        // The options may come as the arguments themselves or under "options".
        auto nested = framework::optional_object(invocation, "options");
        if (refused(nested)) return true;
        const Json* within = *nested.value;
        auto directory = framework::optional_bool(invocation, "directory", within);
        if (refused(directory)) return true;
        auto multiple_choice = framework::optional_bool(invocation, "multiple", within);
        if (refused(multiple_choice)) return true;
        auto default_path = framework::optional_text(invocation, "defaultPath", within);
        if (refused(default_path)) return true;
        auto title = framework::optional_text(invocation, "title", within);
        if (refused(title)) return true;
        webview::OpenDialogOptions dialog;
        dialog.directory = directory.value->value_or(false);
        dialog.multiple = multiple_choice.value->value_or(false);
        dialog.default_path = *default_path.value;
        dialog.title = *title.value;
        auto shared = std::make_shared<framework::Invocation>(std::move(invocation));
        const bool multiple = dialog.multiple;
        open_in_->insert(window);
        shared->app().show_open_dialog(window, dialog,
                                       [shared, multiple, open_in = open_in_, window](std::vector<std::string> chosen) {
                                           open_in->erase(window);
                                           if (chosen.empty()) shared->resolve(nullptr);
                                           else if (multiple) shared->resolve(chosen);
                                           else shared->resolve(chosen.front());
                                       });
        return true;
    }

private:
    // Labels of the windows with an open dialog (event-loop thread only).
    std::shared_ptr<std::set<std::string>> open_in_ = std::make_shared<std::set<std::string>>();
};

}  // namespace

bool shell_open_allows(const std::string& address) {
    // The address rule matched by hand: a backtracking regex engine recurses
    // once per character and a long address from the page ran the main
    // thread out of stack. After a scheme prefix the pattern needs one word
    // character and then any one character but a line break; the rest of the
    // address is not looked at.
    static constexpr std::string_view kPrefixes[] = {"mailto:", "tel:", "http://", "https://"};
    const auto is_word = [](char c) { return platform::is_ascii_alnum(c) || c == '_'; };
    const std::string_view text(address);
    for (const auto prefix : kPrefixes) {
        if (!text.starts_with(prefix)) continue;
        const std::size_t at = prefix.size();
        if (text.size() > at + 1 && is_word(text[at]) && text[at + 1] != '\n' && text[at + 1] != '\r') return true;
    }
    return false;
}

void focus_existing_instance(const framework::AppHandle& app, const std::vector<std::string>&, const std::string&) {
    webview::Window* window = app.get_window("main");
    if (window == nullptr) return;  // the setup step has not made it yet
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
}

std::unique_ptr<framework::Plugin> single_instance_facility(std::vector<std::string> args) {
    return std::make_unique<SingleInstanceFacility>(std::move(args));
}
std::unique_ptr<framework::Plugin> shell_open_facility() { return std::make_unique<ShellOpenFacility>(); }
std::unique_ptr<framework::Plugin> dialog_facility() { return std::make_unique<DialogFacility>(); }

}  // namespace quorvel::startup
