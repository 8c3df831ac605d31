/*
 * Maps the command names a page sends to the shell's operations and turns their outcomes into a
 * resolve or a reject. Arguments and managed state are checked before an operation starts, and the
 * first fault in checking order is the one the page sees. Short operations are answered on the
 * spot; long ones take the invocation along to the blocking pool and are answered when they end. A
 * handler's return value says only whether the name is in its table, not whether the command
 * succeeded.
 */
#include "startup/command_tables.hpp"

#include "downloads/download_dir.hpp"
#include "framework/command_args.hpp"
#include "framework/task_runtime.hpp"
#include "startup/page_commands.hpp"
#include "startup/page_recovery.hpp"
#include "update/helper_status.hpp"

namespace quorvel::startup {
namespace {

using framework::Invocation;
using framework::TaskRuntime;

// Answers an operation's outcome: its JSON value, or its text as the rejection.
void answer(Invocation& invocation, CommandOutcome outcome) {
    if (outcome.ok) invocation.resolve(std::move(outcome.value));
    else invocation.reject(std::move(outcome.value));
}

// Runs a long operation on the blocking pool; a fault there becomes the
// command's "did not finish" rejection and the program goes on.
void run_blocking(Invocation invocation, std::string failure_prefix, std::function<CommandOutcome()> operation) {
    // The operation writes the result and the completion callback reads it, possibly after this
    // function has returned, so both records are held by shared ownership instead of living on
    // this stack.
    auto shared = std::make_shared<Invocation>(std::move(invocation));
    auto result = std::make_shared<CommandOutcome>();
    TaskRuntime::shared().spawn_blocking([operation = std::move(operation), result] { *result = operation(); },
                                         [shared, result, failure_prefix](std::optional<std::string> failure) {
                                             // The failure is checked first because a faulted
                                             // operation never assigned its result: the shared
                                             // record still holds its default value, which must
                                             // not reach the page as an answer.
                                             if (failure) shared->reject(failure_prefix + *failure);
                                             else answer(*shared, std::move(*result));
                                         });
}

// Checks the arguments in the order mode, installer, installerSha256, updateId and returns at the
// first fault, so a call is rejected once at most. Only mode must be present; the others may be
// left out.
void spawn_install_update_task(Invocation invocation) {
    TaskRuntime::shared().spawn([invocation = std::move(invocation)]() mutable {
        const auto app = invocation.app();
        if (auto refused = framework::arguments_not_an_object(invocation, "mode")) return invocation.reject(*refused);
        auto mode = framework::required_text(invocation, "mode");
        if (!mode.ok()) return invocation.reject(mode.error);
        auto installer = framework::optional_text(invocation, "installer");
        if (!installer.ok()) return invocation.reject(installer.error);
        auto sha256 = framework::optional_text(invocation, "installerSha256");
        if (!sha256.ok()) return invocation.reject(sha256.error);
        auto update_id = framework::optional_text(invocation, "updateId");
        if (!update_id.ok()) return invocation.reject(update_id.error);
        // Built before the invocation is moved into run_blocking, since its arguments must not be
        // read after that.
        InstallRequest request{*mode.value, *installer.value, *sha256.value, *update_id.value};
        run_blocking(std::move(invocation), "the install task did not finish: ",
                     [app, request] { return run_install_update(app, request); });
    });
}

void spawn_restart_backend_task(Invocation invocation) {
    TaskRuntime::shared().spawn([invocation = std::move(invocation)]() mutable {
        // Taken first, because the next statement moves the invocation away and the operation
        // still needs the app handle.
        const auto app = invocation.app();
        run_blocking(std::move(invocation), "the restart task did not finish: ",
                     [app] { return run_restart_backend(app); });
    });
}

}  // namespace

bool app_command_handler(Invocation invocation) {
    // No branch may read this name again once it has moved the invocation, as it can refer to text
    // inside it.
    const std::string& name = invocation.command();
    if (name == "install_update") {
        spawn_install_update_task(std::move(invocation));
    } else if (name == "restart_backend") {
        spawn_restart_backend_task(std::move(invocation));
    } else if (name == "reveal_download") {
        auto path = framework::required_text(invocation, "path");
        // The path is read first, but this check comes before its result is used, so arguments
        // that are not an object get this refusal and not the one about the path.
        if (auto refused = framework::arguments_not_an_object(invocation, "path")) invocation.reject(*refused);
        else if (!path.ok()) invocation.reject(path.error);
        // The answer waits for the file manager's or the opener's outcome,
        // which must not hold the window.
        else run_blocking(std::move(invocation), "the open-folder task did not finish: ",
                          [path = *path.value] { return reveal_download(path); });
    } else if (name == "set_download_dir") {
        auto state = framework::managed_state<downloads::DownloadDir>(invocation);
        // Missing state is reported before the path is even read, and the command still counts as
        // handled.
        if (!state.ok()) {
            invocation.reject(state.error);
            return true;
        }
        // Null clears the folder; a call without `path` is refused, so that
        // a stray call cannot clear it.
        auto path = framework::required_text_or_null(invocation, "path");
        if (auto refused = framework::arguments_not_an_object(invocation, "path")) invocation.reject(*refused);
        else if (!path.ok()) invocation.reject(path.error);
        else answer(invocation, set_download_dir(**state.value, *path.value));
    } else if (name == kPageLanguageCommand) {
        auto state = framework::managed_state<PageLanguage>(invocation);
        auto language = framework::required_text(invocation, "language");
        if (!state.ok()) invocation.reject(state.error);
        else if (auto refused = framework::arguments_not_an_object(invocation, "language")) invocation.reject(*refused);
        else if (!language.ok()) invocation.reject(language.error);
        else {
            // What is stored and sent back is the code interface_language settles on, not the
            // page's raw text, so the page learns which language is in effect.
            const std::string known = interface_language(*language.value);
            *(*state.value)->code.lock() = known;
            invocation.resolve(known);
        }
    } else if (name == "scrape_startup_logs") {
        // Reading and redacting logs of any size must not hold the window.
        const auto app = invocation.app();
        run_blocking(std::move(invocation), "the startup-log task did not finish: ",
                     [app] { return scrape_startup_logs(app); });
    } else {
        // Nothing has been resolved or rejected on this path, which leaves the answer to the
        // framework.
        return false;
    }
    return true;
}

// Knows a single name and answers it at once from the status record that the helper mode puts
// under management, so no blocking task is involved.
bool helper_command_handler(Invocation invocation) {
    if (invocation.command() != "update_helper_status") return false;
    auto state = framework::managed_state<update::ManagedHelperStatus>(invocation);
    if (!state.ok()) invocation.reject(state.error);
    else invocation.resolve(update_helper_status(**state.value));
    return true;
}

}  // namespace quorvel::startup
