/*
 * Checks the values the program is built with: the security policy, the one window, the identity,
 * the icon and the package texts. The first two tests read builtin_config() and compare it with
 * literals, so a deliberate change of the configuration has to be made here as well. The embedded
 * page test goes further and serves the carried files, hashing what comes out and looking for each
 * hash in the policy sent with the page. It is built only when the program embeds its interface,
 * while the other tests manage with hand-made or empty assets.
 */
#include "startup/app_config.hpp"

#include <gtest/gtest.h>

#include "embed_support.hpp"
#include "html_scripts.hpp"

namespace quorvel::startup {
namespace {

TEST(BuiltinConfig, PagePolicyListsElevenDirectivesThenTheHashes) {
    const std::string_view hashes[] = {"'sha256-A'", "'sha256-B'"};
    // Only the hash of the page being asked for joins the policy: for /index.html that is
    // 'sha256-T', placed after the two shared hashes, and the 'sha256-O' of /other.html must not
    // appear.
    const framework::PageHash pages[] = {{"/index.html", "'sha256-T'"}, {"/other.html", "'sha256-O'"}};
    const framework::EmbeddedAssets assets{{}, hashes, pages};
    EXPECT_EQ(framework::compose_page_policy(builtin_config().security_policy, assets, "/index.html"),
              "default-src 'self'; "
              "script-src 'self' https://www.youtube.com 'sha256-A' 'sha256-B' 'sha256-T'; "
              "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
              "font-src 'self' data: https://fonts.gstatic.com; "
              "img-src 'self' data: blob: http://127.0.0.1:47391 https://i.ytimg.com; "
              "media-src 'self' blob: http://127.0.0.1:47391; "
              "connect-src 'self' http://127.0.0.1:47391; "
              "frame-src 'self' https://www.youtube.com; "
              "object-src 'none'; base-uri 'self'; form-action 'self'");
}

TEST(BuiltinConfig, OneWindowThatASetupStepCreates) {
    const auto config = builtin_config();
    ASSERT_EQ(config.windows.size(), 1u);
    const auto& window = config.windows.front();
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.page, "index.html");
    EXPECT_EQ(window.title, "Quorvel");
    EXPECT_EQ(std::pair(window.width, window.height), std::pair(1180, 760));
    EXPECT_EQ(window.min_size, std::optional(std::pair(1100, 720)));
    EXPECT_FALSE(window.max_size.has_value());
    // The window is described here but not created from the description.
    EXPECT_FALSE(window.create);
    ASSERT_TRUE(window.background.has_value());
    EXPECT_EQ(std::tuple(window.background->red, window.background->green, window.background->blue,
                         window.background->alpha),
              std::tuple(255, 247, 230, 255));
    EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
    EXPECT_TRUE(window.visible && window.focus && window.decorations);
    EXPECT_EQ(config.identity.version, "0.2.2");
}

#ifndef QUORVEL_NO_EMBEDDED_UI
// The hashes the program carries must be those of the very bytes it serves,
// or the web view refuses the scripts.
TEST(EmbeddedUi, PolicyListsTheServedScriptsAndInlineScript) {
    const auto& assets = framework::embedded_ui();
    const auto context = generated_context(assets);
    // One cache serves every request of this test, the page and the scripts alike.
    framework::BodyCache bodies;
    auto page = framework::serve_embedded(assets, context.config.security_policy, "/", bodies);
    ASSERT_TRUE(page.has_value());
    ASSERT_TRUE(page->content_security_policy.has_value());
    const auto inline_scripts = tools::inline_scripts(*page->body);
    // Stops the test here on any other count, because front() below needs an element.
    ASSERT_EQ(inline_scripts.size(), 1u) << "the page carries exactly one inline script, the theme boot script";
    const std::string policy = *page->content_security_policy;
    EXPECT_NE(policy.find(tools::hash_source(inline_scripts.front())), std::string::npos) << policy;

    std::size_t scripts = 0;
    for (const auto& file : assets.files) {
        if (!file.path.ends_with(".js")) continue;
        ++scripts;
        auto body = framework::brotli_decompress(file.brotli, file.size);
        ASSERT_TRUE(body.has_value()) << file.path;
        const std::string hash = tools::hash_source(*body);
        EXPECT_NE(policy.find(hash), std::string::npos) << file.path;
        // 53 is the opening quote and "sha256-" (8), the base64 of a 32-byte digest (44) and the
        // closing quote (1).
        EXPECT_EQ(hash.size(), 53u);
        auto served = framework::serve_embedded(assets, context.config.security_policy, file.path, bodies);
        EXPECT_FALSE(served->content_security_policy.has_value()) << file.path;
    }
    // Each script's hash was found above; equal counts also rule out a listed hash that belongs to
    // no carried script.
    EXPECT_EQ(scripts, assets.script_hashes.size());
    // Without this, a build that embeds no script and lists no hash would pass with 0 equal to 0.
    EXPECT_GE(scripts, 1u);
}
#endif

TEST(GeneratedContext, CarriesTheIconAndPackageInformation) {
    const framework::EmbeddedAssets none{};
    const auto context = generated_context(none);
    EXPECT_EQ(context.default_icon.width, 16);
    // 1024 is 16 x 16 pixels of 4 bytes each.
    EXPECT_EQ(context.default_icon.rgba.size(), 1024u);
    EXPECT_EQ(context.package.short_name, "quorvel");
    EXPECT_EQ(context.package.description, "Quorvel desktop shell");
    // The context points at the caller's assets, so they must outlive it.
    EXPECT_EQ(context.assets, &none);
}

}  // namespace
}  // namespace quorvel::startup
