#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/body_cache.hpp"
#include "framework/embedded_ui.hpp"

namespace quorvel::framework {

// One policy directive: its name and its sources, in order.
struct PolicyDirective {
    std::string name;
    std::vector<std::string> sources;
};
using SecurityPolicy = std::vector<PolicyDirective>;

// The policy a page goes out with: the configured directives, with
// "script-src" extended by every script hash and then the page's inline
// script hashes. No other directive is extended, so "'unsafe-inline'" in
// "style-src" stays in force.
std::string compose_page_policy(const SecurityPolicy& policy, const EmbeddedAssets& assets,
                                std::string_view page_key);

// The whole of a Brotli stream that unpacks to exactly `size` bytes, or
// nothing when it does not.
std::optional<std::string> brotli_decompress(std::string_view stream, std::size_t size);

// The media type served for a path.
std::string media_type_for(std::string_view path);

struct AssetResponse {
    std::string key;  // the table entry that answered
    Body body;
    std::string media_type;
    std::optional<std::string> content_security_policy;  // pages only
};

// Answers a request path of the application's own origin from the embedded
// table: the path without one trailing "/", then with ".html", then with
// "/index.html", then "/index.html". An entry that does not decompress counts
// as absent. A file is unpacked once: its body comes from `bodies` when
// kept there, else is unpacked and offered to it. Nothing when not even the
// page can be served.
std::optional<AssetResponse> serve_embedded(const EmbeddedAssets& assets, const SecurityPolicy& policy,
                                            std::string_view path, BodyCache& bodies);

// The answer to a path from the bodies kept in `bodies` alone, unpacking
// nothing: cheap enough for the thread that handles the window.
struct KeptAnswer {
    // False when the file that answers is not kept (it would have to be
    // unpacked first, or does not unpack at all): only serve_embedded can
    // tell the answer then.
    bool known = false;
    // When known: what serve_embedded answers.
    std::optional<AssetResponse> response;
};
KeptAnswer serve_kept(const EmbeddedAssets& assets, const SecurityPolicy& policy, std::string_view path,
                      BodyCache& bodies);

}  // namespace quorvel::framework
