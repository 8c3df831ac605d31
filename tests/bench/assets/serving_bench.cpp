// How long the embedded interface's start files take to serve, per round: the
// page and every file the page names, one after another.
//
//   build/tests/bench_asset_serving [rounds]              (default 300)
//   build/tests/bench_asset_serving --web-view [rounds]   (default 200; needs an X display)
//
// Without --web-view, each file is asked for through the app's own scheme
// handler code (path lookup, unpacking or the kept body, the page's policy)
// on one thread: only the shell's own cost of an answer is timed, two ways,
// with nothing kept (every request unpacks its file) and with the default
// bound. No thread hand-off and no web view is in that figure.
//
// With --web-view, the program's application layer runs in a real web view
// and a page of the app's own origin fetches the start files one after
// another, each under an address of its own (so the engine asks the shell
// every time), timing each fetch to its last byte: what the page waits for,
// hand-offs between the shell's threads included. A first round, not
// counted, has every file unpacked and kept. On a busy machine run it
// pinned beside busy processes (taskset) to see the stalls a hand-off costs.
//
// Prints "label: value unit (min-max)" lines: the median round, with the
// fastest and slowest round.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "framework/asset_server.hpp"
#include "startup/app_config.hpp"
#include "webview/gtk/gtk_backend.hpp"

namespace {

using namespace quorvel;
using Clock = std::chrono::steady_clock;

// The page and the files of the table it names by their own path.
std::vector<std::string> start_files(const framework::EmbeddedAssets& assets, const std::string& page) {
    std::vector<std::string> files = {"/"};
    for (const auto& file : assets.files) {
        for (const char* attribute : {"src=\"", "href=\""}) {
            if (page.find(attribute + std::string(file.path) + "\"") != std::string::npos) {
                files.emplace_back(file.path);
            }
        }
    }
    return files;
}

void report(const char* label, std::vector<double> rounds) {
    std::sort(rounds.begin(), rounds.end());
    std::printf("%s: %.3f ms (%.3f-%.3f)\n", label, rounds[rounds.size() / 2], rounds.front(), rounds.back());
}

// A fetch that takes this long or more stalled: well above what one answer
// of a few hundred kilobytes from memory costs.
constexpr double kStallMs = 20.0;

// The page's part of the web-view bench: fetches every file once per round,
// one after another, and keeps each fetch's time; a first round is not
// counted. Answers null until it is done, then the times as JSON.
std::string fetching_script(const std::vector<std::string>& files, int rounds) {
    std::string list = "[";
    for (const auto& file : files) list += (list.size() > 1 ? ",\"" : "\"") + file + "\"";
    list += "]";
    return R"JS((() => {
  if (location.protocol !== "quorvel:") return null;
  if (!window.__bench) {
    window.__bench = { done: false };
    (async () => {
      const files = )JS" + list + R"JS(, rounds = )JS" + std::to_string(rounds) + R"JS(;
      const perRound = [], each = [];
      for (let round = -1; round < rounds; round++) {
        const start = performance.now();
        for (const file of files) {
          const asked = performance.now();
          const answer = await fetch(file + "?round=" + round, { cache: "no-store" });
          await answer.arrayBuffer();
          if (answer.status !== 200) throw new Error(file + " answered " + answer.status);
          if (round >= 0) each.push(performance.now() - asked);
        }
        if (round >= 0) perRound.push(performance.now() - start);
      }
      window.__bench = { done: true, perRound, each };
    })().catch((error) => { window.__bench = { done: true, error: String(error) }; });
  }
  return window.__bench.done ? JSON.stringify(window.__bench) : null;
})())JS";
}

// The web-view bench: the program's application layer and scheme handler in
// a real web view, its one window showing a start file of the app's origin
// that runs no script of its own.
int run_in_web_view(const framework::EmbeddedAssets& assets, const std::vector<std::string>& files, int rounds) {
    auto backend = webview::make_gtk_backend();
    auto context = startup::generated_context(assets);
    std::string shown;
    for (const auto& file : files) {
        if (!file.ends_with(".html") && file != "/") shown = file.substr(1);
    }
    if (shown.empty()) {
        std::fprintf(stderr, "serving bench: no start file but the page\n");
        return 1;
    }
    framework::WindowConfig window;
    window.label = "bench";
    window.page = shown;
    window.title = "serving bench";
    window.width = 480;
    window.height = 320;
    context.config.windows = {window};
    std::string result;
    const std::string script = fetching_script(files, rounds);
    framework::AppBuilder builder;
    builder.setup([&](framework::AppHandle app) -> std::optional<std::string> {
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [app, poll, &script, &result] {
            webview::Window* shown_in = app.get_window("bench");
            if (shown_in == nullptr) return app.exit(1);
            shown_in->evaluate_script(script, [app, poll, &result](webview::ScriptResult answer) {
                if (answer.index() == webview::kScriptValue && std::get<webview::kScriptValue>(answer) != "null") {
                    result = std::get<webview::kScriptValue>(answer);
                    return app.exit(0);
                }
                app.run_on_main_thread_after(std::chrono::milliseconds(100), *poll);
            });
        };
        app.run_on_main_thread_after(std::chrono::milliseconds(100), *poll);
        return std::nullopt;
    });
    const auto outcome = builder.run(std::move(context), *backend);
    if (!std::holds_alternative<int>(outcome) || std::get<int>(outcome) != 0) {
        std::fprintf(stderr, "serving bench: the web view did not run the page\n");
        return 1;
    }
    // The script's value comes as JSON: the text the page wrote.
    const auto written = nlohmann::json::parse(result, nullptr, false);
    const auto times = written.is_string() ? nlohmann::json::parse(written.get<std::string>(), nullptr, false) : written;
    if (!times.is_object() || !times.contains("perRound") || !times.contains("each")) {
        std::fprintf(stderr, "serving bench: the page reported %s\n", result.c_str());
        return 1;
    }
    const auto per_round = times["perRound"].get<std::vector<double>>();
    const auto each = times["each"].get<std::vector<double>>();
    std::fprintf(stderr, "serving bench: %zu start files fetched %d rounds in a web view\n", files.size(), rounds);
    report("start files fetched one after another in the web view, per round", per_round);
    const auto stalled = std::count_if(each.begin(), each.end(), [](double ms) { return ms >= kStallMs; });
    std::printf("fetches of %.0f ms or more: %td of %zu\n", kStallMs, stalled, each.size());
    // Each file's own fetches (the page fetched them in this order). The
    // page's clock counts whole milliseconds, so the mean of many fetches
    // shows what a small file's fetch costs below one.
    for (std::size_t file = 0; file < files.size(); ++file) {
        std::vector<double> times;
        for (std::size_t at = file; at < each.size(); at += files.size()) times.push_back(each[at]);
        std::sort(times.begin(), times.end());
        double sum = 0;
        for (const double ms : times) sum += ms;
        std::printf("fetch of %s, mean: %.3f ms (median %.3f, %.3f-%.3f)\n", files[file].c_str(),
                    sum / static_cast<double>(times.size()), times[times.size() / 2], times.front(), times.back());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool web_view = argc > 1 && std::string(argv[1]) == "--web-view";
    const int given = web_view ? 2 : 1;
    const int rounds = argc > given ? std::max(1, std::atoi(argv[given])) : (web_view ? 200 : 300);
    const auto& assets = framework::embedded_ui();
    const auto context = startup::generated_context(assets);
    const auto& policy = context.config.security_policy;

    framework::BodyCache probe;
    const auto page = framework::serve_embedded(assets, policy, "/", probe);
    if (!page) {
        std::fprintf(stderr, "serving bench: the embedded interface has no page\n");
        return 1;
    }
    const auto files = start_files(assets, *page->body);
    std::size_t bytes = 0;
    for (const auto& path : files) bytes += serve_embedded(assets, policy, path, probe)->body->size();
    if (web_view) return run_in_web_view(assets, files, rounds);
    std::fprintf(stderr, "serving bench: %zu start files, %zu bytes unpacked, %d rounds each way\n", files.size(),
                 bytes, rounds);

    // One round: every start file asked for once; a missing answer ends the
    // bench, so a round always times every file.
    const auto time_rounds = [&](framework::BodyCache& bodies) {
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            const auto started = Clock::now();
            std::size_t served = 0;
            for (const auto& path : files) {
                const auto answer = serve_embedded(assets, policy, path, bodies);
                if (!answer) {
                    std::fprintf(stderr, "serving bench: %s was not served\n", path.c_str());
                    std::exit(1);
                }
                served += answer->body->size();
            }
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            if (served != bytes) {
                std::fprintf(stderr, "serving bench: a round served %zu bytes, not %zu\n", served, bytes);
                std::exit(1);
            }
        }
        return times;
    };
    framework::BodyCache nothing_kept(0);
    report("start files per round, nothing kept", time_rounds(nothing_kept));
    framework::BodyCache kept;
    report("start files per round, kept within the bound", time_rounds(kept));
    return 0;
}
