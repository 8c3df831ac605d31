// The program as shipped, plus the test probe. QUORVEL_PROBE_FIXTURE picks a
// stand-in user interface for tests that need a page the real one is not:
//   policy-mismatch  a page with two inline scripts, the second listed under
//                    the hash of a text that differs from it by one character.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "embed_support.hpp"
#include "framework/embedded_ui.hpp"
#include "probe.hpp"
#include "startup/entry.hpp"
#include "webview/gtk/gtk_backend.hpp"

namespace {

using quorvel::framework::EmbeddedAssets;
using quorvel::framework::EmbeddedFile;
using quorvel::framework::PageHash;

const EmbeddedAssets& policy_mismatch_assets() {
    static const std::string first = "document.documentElement.dataset.first='ran'";
    static const std::string second = "document.documentElement.dataset.second='ran'";
    static const std::string listed_second = "document.documentElement.dataset.second='rap'";
    static const std::string page = "<!doctype html><html><head><script>" + first + "</script><script>" + second +
                                    "</script></head><body><p id=\"probe\">fixture</p></body></html>";
    static const std::string packed = quorvel::tools::brotli_compress(page);
    static const std::string first_hash = quorvel::tools::hash_source(first);
    static const std::string second_hash = quorvel::tools::hash_source(listed_second);
    static const EmbeddedFile files[] = {{"/index.html", packed}};
    static const PageHash pages[] = {{"/index.html", first_hash}, {"/index.html", second_hash}};
    static const EmbeddedAssets assets{files, {}, pages};
    return assets;
}

}  // namespace

int main(int argc, char** argv) {
    quorvel::testing::install_probe();
    const char* fixture = std::getenv("QUORVEL_PROBE_FIXTURE");
    const EmbeddedAssets& assets = fixture != nullptr && std::string_view(fixture) == "policy-mismatch"
                                       ? policy_mismatch_assets()
                                       : quorvel::framework::embedded_ui();
    auto backend = quorvel::webview::make_gtk_backend();
    const int code = quorvel::startup::program_entry(std::vector<std::string>(argv, argv + argc), *backend, assets);
    std::fflush(nullptr);
    std::_Exit(code);
}
