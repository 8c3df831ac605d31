/*
 * Checks how embedded, brotli-packed files are found, unpacked, cached and given their headers. A
 * small table built by Fixture is queried through serve_embedded, which may unpack a file, and
 * serve_kept, which answers only from bytes already in a BodyCache. Whether an answer came from
 * the cache is told by comparing body pointers, not just contents. The last test checks the
 * decompressor directly.
 */
#include "framework/asset_server.hpp"

#include <gtest/gtest.h>

#include "embed_support.hpp"
#include "startup/app_config.hpp"

namespace quorvel::framework {
namespace {

using tools::brotli_compress;

// A small table: a page, a script, a style sheet, nested pages, one entry
// whose stream is corrupt and one that states the wrong size.
struct Fixture {
    std::string page = "<!doctype html><title>page</title>";
    std::string script = "console.log('x')";
    std::string style = "body{}";
    std::string nested = "<p>nested</p>";
    // Members are initialised in the order they are declared, so the plain texts must stand before
    // their packed forms, and those before the file table.
    std::string page_br = brotli_compress(page);
    std::string script_br = brotli_compress(script);
    std::string style_br = brotli_compress(style);
    std::string nested_br = brotli_compress(nested);
    // Keeps the first five bytes of a real stream and ends them with two wrong ones. The table
    // states 13, the true length of the plain text, so only the stream itself is at fault.
    std::string corrupt = brotli_compress("<p>broken</p>").substr(0, 5) + "\xff\xff";
    EmbeddedFile files[7] = {
        {"/assets/app-12345678.js", script_br, script.size()},
        {"/assets/app-12345678.css", style_br, style.size()},
        {"/broken.html", corrupt, 13},
        {"/docs/index.html", nested_br, nested.size()},
        {"/index.html", page_br, page.size()},
        {"/notes.html", nested_br, nested.size()},
        {"/sized.html", nested_br, nested.size() + 1},  // states the wrong size
    };
    std::string_view script_hashes[1] = {"'sha256-script'"};
    // Only two pages have a hash of their own; /notes.html has none.
    PageHash page_hashes[2] = {{"/index.html", "'sha256-inline'"}, {"/docs/index.html", "'sha256-other'"}};
    EmbeddedAssets assets;
    BodyCache bodies;
    SecurityPolicy policy = {{"default-src", {"'self'"}}, {"script-src", {"'self'", "https://x.example"}},
                             {"style-src", {"'self'", "'unsafe-inline'"}}};

    Fixture() {
        // The list above isn't in path order: the script stands before the style sheet, but .css
        // sorts before .js. The table is handed to assets only once sorted.
        std::sort(std::begin(files), std::end(files),
                  [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.path < b.path; });
        assets = {files, script_hashes, page_hashes};
    }
};

TEST(ServeEmbedded, AnswersEveryPathOfTheOrigin) {
    Fixture f;
    // The script-src list is extended with the hashes shared by all scripts and then the page's
    // own, while the other directives stay as configured.
    const std::string page_policy =
        "default-src 'self'; script-src 'self' https://x.example 'sha256-script' 'sha256-inline'; "
        "style-src 'self' 'unsafe-inline'";
    struct Case {
        const char* path;
        const char* key;
        std::string* body;
        // True for the HTML answers only; the script and the style sheet go out without a policy.
        bool has_policy;
    } cases[] = {
        {"/", "/index.html", &f.page, true},
        {"/index.html", "/index.html", &f.page, true},
        {"/youtube-login", "/index.html", &f.page, true},
        {"/assets/", "/index.html", &f.page, true},
        {"/assets/app-12345678.js", "/assets/app-12345678.js", &f.script, false},
        {"/assets/app-12345678.css", "/assets/app-12345678.css", &f.style, false},
        {"/notes", "/notes.html", &f.nested, true},
        {"/sized", "/index.html", &f.page, true},  // a wrong size counts as absent
        {"/docs", "/docs/index.html", &f.nested, true},
        {"/docs/", "/docs/index.html", &f.nested, true},
        {"/no/such/file.png", "/index.html", &f.page, true},
        {"/broken", "/index.html", &f.page, true},       // a corrupt stream counts as absent
        {"/broken.html", "/index.html", &f.page, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The cases share one cache, so /index.html is unpacked for the first case and can come
        // from the kept bytes in later ones. Answers must not depend on which of the two happened.
        auto response = serve_embedded(f.assets, f.policy, c.path, f.bodies);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->key, c.key);
        ASSERT_NE(response->body, nullptr);
        EXPECT_EQ(*response->body, *c.body);
        EXPECT_EQ(response->content_security_policy.has_value(), c.has_policy);
        if (std::string(c.key) == "/index.html") {
            EXPECT_EQ(*response->content_security_policy, page_policy);
        }
    }
    // The nested page gets its own hash, 'sha256-other', in place of the root page's
    // 'sha256-inline'.
    EXPECT_EQ(serve_embedded(f.assets, f.policy, "/docs", f.bodies)->content_security_policy,
              "default-src 'self'; script-src 'self' https://x.example 'sha256-script' 'sha256-other'; "
              "style-src 'self' 'unsafe-inline'");
}

TEST(ServeEmbedded, MediaTypesOfTheServedKinds) {
    Fixture f;
    EXPECT_EQ(serve_embedded(f.assets, f.policy, "/", f.bodies)->media_type, "text/html; charset=utf-8");
    EXPECT_EQ(serve_embedded(f.assets, f.policy, "/assets/app-12345678.js", f.bodies)->media_type,
              "text/javascript; charset=utf-8");
    EXPECT_EQ(serve_embedded(f.assets, f.policy, "/assets/app-12345678.css", f.bodies)->media_type,
              "text/css; charset=utf-8");
    // These three paths aren't in the table: the media type follows from the path alone.
    EXPECT_EQ(media_type_for("/fonts/DejaVuSans.ttf"), "font/ttf");
    EXPECT_EQ(media_type_for("/fonts/Dream-Orphans-Bold.otf"), "font/otf");
    EXPECT_EQ(media_type_for("/favicon.png"), "image/png");
}

// A file is unpacked once: a later request of it, by any of its paths, is
// answered with the very bytes kept from the first, unless the file is
// larger than the whole bound.
TEST(ServeEmbedded, ALaterRequestIsAnsweredFromTheKeptBytes) {
    Fixture f;
    struct Case {
        const char* first;
        const char* again;
        // The last case sets the bound to 33 for a page of 34 bytes. The page is too large to
        // keep, so it is unpacked for both requests.
        std::size_t bound;
        bool same_bytes;
    } cases[] = {
        {"/", "/", BodyCache::kDefaultBound, true},
        {"/youtube-login", "/index.html", BodyCache::kDefaultBound, true},
        {"/assets/app-12345678.js", "/assets/app-12345678.js", BodyCache::kDefaultBound, true},
        {"/docs", "/docs/", BodyCache::kDefaultBound, true},
        {"/notes", "/notes.html", BodyCache::kDefaultBound, true},
        {"/", "/", f.page.size() - 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.again);
        // A new cache for each case, so that the first request really has to unpack.
        BodyCache bodies(c.bound);
        const auto first = serve_embedded(f.assets, f.policy, c.first, bodies);
        const auto again = serve_embedded(f.assets, f.policy, c.again, bodies);
        ASSERT_TRUE(first.has_value() && again.has_value());
        ASSERT_TRUE(first->body != nullptr && again->body != nullptr);
        EXPECT_EQ(*first->body, *again->body);
        // Compares pointers: equal ones mean the same kept bytes. Both responses are still alive
        // here, so a second unpacking can't happen to land at the first one's address.
        EXPECT_EQ(first->body == again->body, c.same_bytes);
    }
}

// Serving from the kept bytes alone unpacks nothing: before the file that
// answers a path is kept, it cannot tell (the file may unpack or not), and
// once it is kept it answers as serve_embedded does, with the very bytes
// kept. A file that does not unpack is never kept, so a path it answers
// first is always left to serve_embedded.
TEST(ServeKept, AnswersFromTheKeptBytesAloneOnceTheFileIsKept) {
    struct Case {
        const char* path;
        bool known_once_served;
    } cases[] = {
        {"/", true},
        {"/youtube-login", true},
        {"/assets/app-12345678.js", true},
        {"/docs/", true},
        {"/notes", true},
        {"/broken", false},  // /broken.html does not unpack
        {"/sized", false},   // /sized.html states the wrong size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Built anew for each case; with a shared cache, the page kept for "/" would already be
        // there for "/youtube-login" and the check before serving would fail.
        Fixture f;
        const auto before = serve_kept(f.assets, f.policy, c.path, f.bodies);
        EXPECT_FALSE(before.known);
        EXPECT_EQ(f.bodies.kept_bytes(), 0u) << "something was unpacked";

        // For /broken and /sized this still succeeds, with the root page. Their own files aren't
        // kept, though, so serve_kept can't know that they fail to unpack and must go on answering
        // "not known".
        const auto served = serve_embedded(f.assets, f.policy, c.path, f.bodies);
        ASSERT_TRUE(served.has_value());
        const auto after = serve_kept(f.assets, f.policy, c.path, f.bodies);
        EXPECT_EQ(after.known, c.known_once_served);
        // An answer that isn't known has no response to compare.
        if (!after.known) continue;
        ASSERT_TRUE(after.response.has_value());
        EXPECT_EQ(after.response->key, served->key);
        EXPECT_EQ(after.response->body, served->body) << "not the kept bytes";
        EXPECT_EQ(after.response->media_type, served->media_type);
        EXPECT_EQ(after.response->content_security_policy, served->content_security_policy);
    }

    // A path that nothing in the table answers is known at once: not found.
    const EmbeddedAssets nothing{{}, {}, {}};
    BodyCache bodies;
    // Known but without a response means "certainly not found", as opposed to "not known", which
    // sends the caller on to serve_embedded.
    const auto missing = serve_kept(nothing, {}, "/", bodies);
    EXPECT_TRUE(missing.known);
    EXPECT_FALSE(missing.response.has_value());
}

// The root page is the last fallback, so when it doesn't unpack there is nothing left to answer
// with and the result is empty.
TEST(ServeEmbedded, NothingWhenThePageItselfCannotBeServed) {
    const std::string corrupt = "not brotli at all";
    const EmbeddedFile files[] = {{"/index.html", corrupt, corrupt.size()}};
    const EmbeddedAssets assets{files, {}, {}};
    BodyCache bodies;
    EXPECT_FALSE(serve_embedded(assets, {}, "/", bodies).has_value());
}

TEST(BrotliDecompress, UnpacksExactlyTheStatedSize) {
    std::string text;
    // Makes 300000 repeatable letters. The i / 5 term shifts the sequence every five characters: i
    // = 1 gives 31 % 26 = 5, an 'f', and i = 5 gives (155 + 1) % 26 = 0, an 'a'.
    for (int i = 0; i < 300000; ++i) text += static_cast<char>('a' + (i * 31 + i / 5) % 26);
    const std::string packed = brotli_compress(text);
    // The stated size has to match exactly in both directions, and the stream must end exactly
    // where its data does: one byte missing or one byte added makes it fail. An empty file is
    // valid, with a stated size of 0.
    struct Case {
        const char* what;
        std::string stream;
        std::size_t size;
        bool decodes;
    } cases[] = {
        {"whole stream, stated size", packed, text.size(), true},
        {"stated size one short", packed, text.size() - 1, false},
        {"stated size one over", packed, text.size() + 1, false},
        {"truncated", packed.substr(0, packed.size() - 1), text.size(), false},
        {"trailing bytes", packed + "x", text.size(), false},
        {"not brotli", "not brotli at all", text.size(), false},
        {"empty file", brotli_compress(""), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto body = brotli_decompress(c.stream, c.size);
        ASSERT_EQ(body.has_value(), c.decodes);
        if (c.decodes) {
            // The prefix covers both cases that decode: the full text for the whole stream, and an
            // empty string for the size 0.
            EXPECT_EQ(*body, text.substr(0, c.size));
        }
    }
}

}  // namespace
}  // namespace quorvel::framework
