// How long the embedded interface's start files take to serve, per round: the
// page and every file the page names, each asked for through the app's own
// scheme handler code (path lookup, unpacking or the kept body, the page's
// policy), one after another on one thread. No web view: only the shell's own
// cost of an answer is timed. Two ways: with nothing kept (every request
// unpacks its file, as when each answer was unpacked anew) and with the
// default bound.
//
//   build/tests/bench_asset_serving [rounds]   (default 300)
//
// Prints "label: value unit (min-max)" lines: the median round, with the
// fastest and slowest round.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/asset_server.hpp"
#include "startup/app_config.hpp"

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

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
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
