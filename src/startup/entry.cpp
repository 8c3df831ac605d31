/*
 * Starts the program in one of two modes and stops the backend once the run is over. The arguments
 * pick the mode, and a builder is filled with that mode's state, command handler and setup step.
 * The framework then runs it with a context built on a separate thread. One backend record is
 * shared by the builder and the stop callback, so both act on the same process. A run yields
 * either an exit code, which is passed on, or an error text, which goes to stderr.
 */
#include "startup/entry.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "backend/backend_process.hpp"
#include "backend/backend_stop.hpp"
#include "downloads/download_dir.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "platform/thread.hpp"
#include "startup/app_config.hpp"
#include "startup/command_tables.hpp"
#include "startup/facilities.hpp"
#include "startup/main_window.hpp"
#include "startup/page_recovery.hpp"
#include "startup/start_mode.hpp"
#include "update/helper_status.hpp"
#include "update/update_helper.hpp"

namespace quorvel::startup {
namespace {

// 8 * 1024 * 1024 is 8388608 bytes; the failure text in build_context spells the size out as 8MiB
// and has to follow a change here.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// The context is built on a thread of its own with a large stack while the
// main thread waits.
framework::ApplicationContext build_context(const framework::EmbeddedAssets& assets) {
    std::optional<framework::ApplicationContext> context;
    // An exception cannot cross to the waiting thread by itself, and one that left the thread
    // function would end the process without a message. It is caught over there, and this flag
    // carries the news back.
    bool faulted = false;
    const auto failure = platform::run_on_thread_with_stack(kContextThreadStack, "gen-app-context", [&] {
        try {
            context = generated_context(assets);
        } catch (...) {
            faulted = true;
        }
    });
    if (failure) framework::fatal_exit("unable to create thread with 8MiB stack: " + *failure);
    if (faulted || !context) framework::fatal_exit("the generated application context failed during creation");
    return std::move(*context);
}

// The download folder and page language managed here are the state types app_command_handler looks
// up, so a new command that needs state must have it added here.
framework::AppBuilder normal_mode(const std::vector<std::string>& args,
                                  const std::shared_ptr<backend::BackendProcess>& backend_record) {
    framework::AppBuilder builder;
    builder.plugin(single_instance_facility(args))
        .plugin(shell_open_facility())
        .plugin(dialog_facility())
        .plugin(page_language_facility())
        .manage(backend_record)
        .manage(std::make_shared<downloads::DownloadDir>())
        .manage(std::make_shared<PageLanguage>())
        .invoke_handler(&app_command_handler)
        .setup(&setup_app)
        .on_window_event(&backend::on_app_window_event);
    return builder;
}

framework::AppBuilder update_helper_mode(const std::shared_ptr<backend::BackendProcess>& backend_record) {
    framework::AppBuilder builder;
    builder.manage(backend_record)
        .manage(std::make_shared<update::ManagedHelperStatus>(
            update::new_helper_status("preparing", "Preparing the update...")))
        .invoke_handler(&helper_command_handler)
        .setup(&update::setup_update_helper);
    return builder;
}

}  // namespace

int program_entry(const std::vector<std::string>& args, webview::Backend& backend,
                  const framework::EmbeddedAssets& assets) {
    const StartMode mode = choose_start_mode(args);
    auto backend_record = std::make_shared<backend::BackendProcess>();
    framework::AppBuilder builder =
        mode == StartMode::Normal ? normal_mode(args, backend_record) : update_helper_mode(backend_record);
    // A backend this process started ends with it, however it ends: a close
    // request stops it first, and every other way out stops it here.
    const auto stop_started_backend = [backend_record] {
        backend::close_backend(*backend_record, backend::supervision_settings());
    };
    // Set before the run because build_context is evaluated in the next statement and can itself
    // end the program through fatal_exit.
    framework::set_last_words(stop_started_backend);
    auto outcome = builder.run(build_context(assets), backend);
    // Comes before the outcome is examined, so that the exit-code path and the error path both
    // pass through it.
    stop_started_backend();
    if (const int* code = std::get_if<int>(&outcome)) return *code;
    const std::string& error = std::get<std::string>(outcome);
    const std::string prefix =
        mode == StartMode::Normal ? "error while running the Quorvel application" : "error while running the Quorvel update helper";
    std::fprintf(stderr, "%s: %s\n", prefix.c_str(), error.c_str());
    return framework::kFatalExitCode;
}

}  // namespace quorvel::startup
