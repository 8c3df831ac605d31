/*
 * Tests hand FakeBackend to the framework, then read its public fields to see what was asked for.
 * Each create_window call that succeeds gives ownership of a FakeWindow to the caller and notes
 * its raw pointer in `windows`, through which a test reaches the window's options, callbacks and
 * scripts. Handlers such as `serve` and `last_words` are stored and not called here, so a test
 * calls them itself. Nothing locks, so calls from several threads need ordering from outside.
 * Error and answer fields take effect only if set before the call they steer.
 */
#pragma once
// A web-view backend without a display: the event loop runs `ready`, then
// whatever was posted, and returns; windows only remember what was asked.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "webview/webview.hpp"

namespace quorvel::testing {

class FakeWindow final : public webview::Window {
public:
    // The last three members read options_ and not the parameter, which has been moved from by
    // then. This relies on options_ being declared before them.
    FakeWindow(webview::WindowOptions options, webview::WindowCallbacks callbacks)
        : options_(std::move(options)), callbacks_(std::move(callbacks)), title_(options_.title),
          resizable_(options_.resizable), visible_(options_.visible) {}

    const std::string& label() const override { return options_.label; }
    // The comma stores the state first and then yields std::nullopt as the result; the setters
    // below work the same way.
    std::optional<std::string> show() override { return visible_ = true, std::nullopt; }
    std::optional<std::string> hide() override { return visible_ = false, std::nullopt; }
    std::optional<std::string> unminimize() override { return std::nullopt; }
    std::optional<std::string> set_focus() override { return std::nullopt; }
    std::optional<std::string> set_title(const std::string& title) override { return title_ = title, std::nullopt; }
    std::optional<std::string> set_resizable(bool resizable) override {
        return resizable_ = resizable, std::nullopt;
    }
    std::string title() const override { return title_; }
    bool is_resizable() const override { return resizable_; }
    bool is_visible() const override { return visible_; }
    std::pair<int, int> inner_size() const override { return {options_.width, options_.height}; }
    std::string url() const override { return options_.url; }
    // The address is dropped, so url() goes on giving the one from the options.
    std::optional<std::string> navigate(const std::string&) override { return std::nullopt; }
    std::optional<std::string> reload() override { return ++reloads, std::nullopt; }
    // `done` runs before this call returns and gets the text "null" whatever the script was.
    void evaluate_script(const std::string&, std::function<void(webview::ScriptResult)> done,
                         webview::ScriptWorld) override {
        done(webview::ScriptResult(std::in_place_index<webview::kScriptValue>, "null"));
    }
    void add_document_start_script(const webview::DocumentScript& script) override { scripts.push_back(script.source); }
    // A close_requested that returns false keeps the window open and `destroyed` is not called;
    // without that callback the close goes ahead. The object itself stays until its owner releases
    // it.
    void close() override {
        if (callbacks_.close_requested && !callbacks_.close_requested()) return;
        if (callbacks_.destroyed) callbacks_.destroyed();
    }

    // These are the options as given at creation: set_title and set_resizable change only the
    // separate members.
    const webview::WindowOptions& options() const { return options_; }
    webview::WindowCallbacks& callbacks() { return callbacks_; }
    std::vector<std::string> scripts;
    int reloads = 0;

private:
    webview::WindowOptions options_;
    webview::WindowCallbacks callbacks_;
    std::string title_;
    bool resizable_;
    bool visible_;
};

class FakeBackend final : public webview::Backend {
public:
    void set_app_scheme(const std::string& name, webview::SchemeHandler handler,
                        webview::ReadySchemeHandler ready) override {
        scheme = name;
        serve = std::move(handler);
        serve_ready = std::move(ready);
    }
    void set_data_folder(const std::filesystem::path& folder) override { data_folder = folder; }
    void on_forced_end(std::function<void()> words) override { last_words = std::move(words); }

    // With run_error set, `ready` is never called. Otherwise quit_code is tested before each piece
    // of work: if the second of three posted calls quit(3), the third stays in `posted` and the
    // result is 3.
    std::variant<int, std::string> run(std::function<void()> ready) override {
        if (run_error) return *run_error;
        ready();
        if (after_ready) after_ready();
        while (!posted.empty() && !quit_code) {
            // Taken off the queue before it runs, so that work may post more, which this same loop
            // then picks up.
            auto work = std::move(posted.front());
            posted.pop_front();
            work();
        }
        return quit_code.value_or(0);
    }
    void quit(int code) override { quit_code = code; }
    void post(std::function<void()> work) override { posted.push_back(std::move(work)); }
    // Kept until the test runs them: the fake loop has no clock.
    void post_after(std::chrono::milliseconds delay, std::function<void()> work) override {
        delayed.push_back({delay, std::move(work)});
    }

    std::variant<std::unique_ptr<webview::Window>, std::string> create_window(
        const webview::WindowOptions& options, webview::WindowCallbacks callbacks) override {
        if (window_error) return *window_error;
        auto window = std::make_unique<FakeWindow>(options, std::move(callbacks));
        // Noted before the move below; moving a unique_ptr leaves the object at the same address.
        windows.push_back(window.get());
        return std::unique_ptr<webview::Window>(std::move(window));
    }

    void show_open_dialog(webview::Window*, const webview::OpenDialogOptions& options,
                          std::function<void(std::vector<std::string>)> done) override {
        dialog_options = options;
        ++dialogs_shown;
        // By default the answer arrives before this function returns.
        if (dialogs_stay_open) open_dialogs.push_back(std::move(done));
        else done(dialog_answer);
    }

    std::optional<webview::OpenDialogOptions> dialog_options;
    std::vector<std::string> dialog_answer;  // empty: cancelled
    int dialogs_shown = 0;
    // When set, dialogs wait in open_dialogs until the test answers them.
    bool dialogs_stay_open = false;
    std::vector<std::function<void(std::vector<std::string>)>> open_dialogs;
    std::string scheme;
    webview::SchemeHandler serve;
    webview::ReadySchemeHandler serve_ready;
    std::filesystem::path data_folder;
    std::function<void()> last_words;
    std::function<void()> after_ready;  // runs inside the loop, after the setup step
    std::optional<std::string> run_error;
    std::optional<std::string> window_error;
    // Stays set after run() returns, so a second run would leave its posted work untouched.
    std::optional<int> quit_code;
    std::deque<std::function<void()>> posted;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
    // Entries are not removed when a window is destroyed, so follow one only while its owner still
    // holds it.
    std::vector<FakeWindow*> windows;  // owned by the framework
};

}  // namespace quorvel::testing
