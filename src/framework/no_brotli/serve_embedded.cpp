// The embedded-UI server of a build without a Brotli decoder (the Windows
// core build: no decoder is packaged for it here, and it has no web view to
// serve). Nothing in the table can be decompressed, so nothing is served.
#include "framework/asset_server.hpp"

namespace quorvel::framework {

std::optional<AssetResponse> serve_embedded(const EmbeddedAssets&, const SecurityPolicy&, std::string_view, BodyCache&) {
    return std::nullopt;
}

KeptAnswer serve_kept(const EmbeddedAssets&, const SecurityPolicy&, std::string_view, BodyCache&) {
    return {true, std::nullopt};
}

}  // namespace quorvel::framework
