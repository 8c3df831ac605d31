#include "framework/asset_server.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace quorvel::framework {

const EmbeddedFile* EmbeddedAssets::find(std::string_view path) const {
    const auto it = std::lower_bound(files.begin(), files.end(), path,
                                     [](const EmbeddedFile& file, std::string_view key) { return file.path < key; });
    if (it == files.end() || it->path != path) return nullptr;
    return &*it;
}

std::string compose_page_policy(const SecurityPolicy& policy, const EmbeddedAssets& assets,
                                std::string_view page_key) {
    std::string text;
    for (const auto& directive : policy) {
        if (!text.empty()) text += "; ";
        text += directive.name;
        for (const auto& source : directive.sources) text += " " + source;
        if (directive.name == "script-src") {
            for (const auto hash : assets.script_hashes) (text += ' ') += hash;
            for (const auto& page : assets.page_hashes) {
                if (page.path == page_key) (text += ' ') += page.hash;
            }
        }
    }
    return text;
}

std::optional<std::string> brotli_decompress(std::string_view stream, std::size_t size) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    // One pass into a buffer of the stated size: a stream that needs more
    // room, ends early, carries trailing bytes or is corrupt is refused.
    std::string out(size, '\0');
    auto* next_in = reinterpret_cast<const uint8_t*>(stream.data());
    std::size_t available_in = stream.size();
    auto* next_out = reinterpret_cast<uint8_t*>(out.data());
    std::size_t available_out = size;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 0) return std::nullopt;
    return out;
}

std::string media_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"}, {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
        {".svg", "image/svg+xml"}, {".ico", "image/x-icon"}, {".webp", "image/webp"}, {".ttf", "font/ttf"},
        {".otf", "font/otf"}, {".woff", "font/woff"}, {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"}, {".md", "text/markdown; charset=utf-8"},
        {".wasm", "application/wasm"}};
    for (const auto& [extension, type] : kTypes) {
        if (path.ends_with(extension)) return std::string(type);
    }
    return "application/octet-stream";
}

namespace {

// The table entries a path may name, in the order they answer it. `body_of`
// gives an entry's body: a null one when the entry does not unpack (the next
// is tried), or nothing when it cannot be told without unpacking, which
// ends the search with nothing.
template <class BodyOf>
std::optional<std::optional<AssetResponse>> answer_path(const EmbeddedAssets& assets, const SecurityPolicy& policy,
                                                        std::string_view path, BodyOf body_of) {
    if (path.ends_with('/')) path.remove_suffix(1);
    const std::string base(path);
    for (const std::string& key : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
        const EmbeddedFile* file = assets.find(key);
        if (file == nullptr) continue;
        std::optional<Body> body = body_of(key, *file);
        if (!body) return std::nullopt;
        if (*body == nullptr) continue;
        AssetResponse response{key, std::move(*body), media_type_for(key), std::nullopt};
        if (key.ends_with(".html")) response.content_security_policy = compose_page_policy(policy, assets, key);
        return std::optional(std::move(response));
    }
    // Nothing answers the path: known, and not found.
    return std::optional<std::optional<AssetResponse>>(std::in_place);
}

}  // namespace

std::optional<AssetResponse> serve_embedded(const EmbeddedAssets& assets, const SecurityPolicy& policy,
                                            std::string_view path, BodyCache& bodies) {
    return *answer_path(assets, policy, path, [&bodies](const std::string& key, const EmbeddedFile& file) {
        return std::optional(bodies.find_or_make(key, [&file] { return brotli_decompress(file.brotli, file.size); }));
    });
}

KeptAnswer serve_kept(const EmbeddedAssets& assets, const SecurityPolicy& policy, std::string_view path,
                      BodyCache& bodies) {
    // A file that is not kept may yet unpack, or may not: either way only
    // unpacking it tells.
    auto answer = answer_path(assets, policy, path, [&bodies](const std::string& key, const EmbeddedFile&) {
        Body kept = bodies.find(key);
        return kept != nullptr ? std::optional(std::move(kept)) : std::nullopt;
    });
    if (!answer) return {};
    return {true, std::move(*answer)};
}

}  // namespace quorvel::framework
