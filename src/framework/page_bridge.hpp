#pragma once
// The page bridge: a script injected at document start into the top frame of
// the application's own pages gives the page `window.__QUORVEL_SHELL__` with
//   invoke(name, args) -> Promise   (rejects with the shell's text)
//   listen(event, callback) -> Promise<unlisten function>
// The web view's message channel, and the random key of this process that
// every message carries, live only in a second script of that frame which
// runs in the bridge's own script world: the page's scripts and its frames
// cannot see either. The two talk through events on the document whose
// details are JSON texts. A message without the key gets no answer.
// Facility commands are named "<facility>/<command>".
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorvel::framework {

// A fresh random key for this process.
std::string make_bridge_key();

// The document-start script of the bridge's world, holding the key.
std::string bridge_channel_script(const std::string& key);
// The document-start script of the page's own world.
std::string bridge_page_script();

// A message that passed the key test.
struct BridgeCall {
    std::string command;
    nlohmann::ordered_json args;
    std::optional<std::string> bytes;  // a raw byte body instead of an object
    // Set when the call cannot be carried out as sent: the text to refuse it with.
    std::optional<std::string> refusal;
};

// Deepest nesting of arrays and objects a call's arguments may have; deeper
// calls are refused before their tree is built (copying, comparing or
// writing out such a tree recurses once per level).
inline constexpr std::size_t kMaxArgsDepth = 64;

// Reads one page message; nothing when it is not a well-formed call carrying
// this key.
std::optional<BridgeCall> parse_bridge_message(const std::string& body, const std::string& key);

// Whether a page address shows the application's own content.
bool is_local_page(const std::string& url);

// A value or text as the page gets it: valid UTF-8, bytes that are not
// replaced by U+FFFD, so no answer fails to serialise.
std::string page_json(const nlohmann::ordered_json& value);
std::string page_text(const std::string& text);

// The script that hands an event payload to one page listener.
std::string event_delivery_script(unsigned long listener, const nlohmann::ordered_json& payload);

}  // namespace quorvel::framework
