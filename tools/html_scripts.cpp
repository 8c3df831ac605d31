/*
 * Cuts inline script bodies out of HTML with a text scan. Tags are searched in a lower-cased copy
 * and the text is taken from the original at the same positions, which fits because lowering works
 * byte by byte and keeps the length.
 */
#include "html_scripts.hpp"

#include <algorithm>
#include <cctype>

namespace quorvel::tools {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool has_src_attribute(std::string_view open_tag) {
    const std::string tag = lower(open_tag);
    for (std::size_t at = tag.find("src"); at != std::string::npos; at = tag.find("src", at + 1)) {
        // White space must come before the name, so "data-src" does not count, and the check after
        // it rules out "srcset".
        const bool starts_name = at > 0 && (std::isspace(static_cast<unsigned char>(tag[at - 1])) != 0);
        std::size_t after = at + 3;
        while (after < tag.size() && std::isspace(static_cast<unsigned char>(tag[after])) != 0) ++after;
        const bool ends_name = after >= tag.size() || tag[after] == '=' || tag[after] == '>' || tag[after] == '/' ||
                               std::isspace(static_cast<unsigned char>(tag[at + 3])) != 0;
        if (starts_name && ends_name) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> inline_scripts(std::string_view html) {
    std::vector<std::string> scripts;
    const std::string folded = lower(html);
    std::size_t pos = 0;
    while ((pos = folded.find("<script", pos)) != std::string::npos) {
        const char next = pos + 7 < folded.size() ? folded[pos + 7] : '>';
        // Skips longer names such as "<scripts>".
        if (next != '>' && std::isspace(static_cast<unsigned char>(next)) == 0) {
            pos += 7;
            continue;
        }
        const std::size_t tag_end = folded.find('>', pos);
        // A tag or element left open ends the scan, and its text is not reported.
        if (tag_end == std::string::npos) break;
        const std::size_t close = folded.find("</script", tag_end + 1);
        if (close == std::string::npos) break;
        const std::string_view open_tag = html.substr(pos, tag_end - pos + 1);
        // In "<script>a</script>" tag_end is 7 and close is 9, so one character is taken from
        // position 8.
        const std::string_view body = html.substr(tag_end + 1, close - tag_end - 1);
        if (!has_src_attribute(open_tag) && !body.empty()) scripts.emplace_back(body);
        pos = close + 8;
    }
    return scripts;
}

}  // namespace quorvel::tools
