// The page bridge's reading of a message and its arguments. The first byte
// chooses whether the rest is the whole message text or only the arguments
// of an otherwise well-formed call, which reaches the argument handling far
// more often.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/page_bridge.hpp"

namespace {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects in `value`, counted without recursion.
std::size_t depth_of(const Json& value) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth > deepest) deepest = depth;
        for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel::framework;
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string body = (data[0] & 1) != 0 ? rest : R"({"key":"k","cmd":"c","args":)" + rest + "}";

    const auto call = parse_bridge_message(body, "k");
    if (!call) return 0;
    if (call->refusal) {
        // A refusal goes back to the page as text.
        (void)page_text(*call->refusal);
        return 0;
    }
    if (depth_of(call->args) > kMaxArgsDepth) std::abort();
    // Whatever was accepted can be answered and read back.
    const std::string answer = page_json(call->args);
    if (Json::parse(answer, nullptr, false).is_discarded()) std::abort();
    (void)page_text(call->command);
    return 0;
}
