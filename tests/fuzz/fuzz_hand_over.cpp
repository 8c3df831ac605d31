// Both ends of the single-instance hand-over. The input is read twice: as
// a received line (any local program may send one), and as the arguments and
// working folder of a new copy (NUL-separated, the last part the folder),
// which must always make one line the running copy reads back, within the
// running copy's limit and within a small limit the input's length picks,
// so that short inputs also try leaving out what does not fit.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/hand_over.hpp"

namespace {

bool is_utf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel::platform;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto received = parse_hand_over(input)) {
        // What was accepted goes out again the same way.
        const std::string again = hand_over_line(*received);
        if (parse_hand_over(std::string_view(again).substr(0, again.size() - 1)).value().args != received->args) {
            std::abort();
        }
    }

    HandOver sent;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= input.size(); ++at) {
        if (at < input.size() && input[at] != '\0') continue;
        sent.args.emplace_back(input.substr(start, at - start));
        start = at + 1;
    }
    sent.working_dir = sent.args.back();
    sent.args.pop_back();

    bool all_text = is_utf8(sent.working_dir);
    for (const auto& arg : sent.args) all_text = all_text && is_utf8(arg);
    // The smallest line, {"args":[],"cwd":""} and its line feed, fits any limit from 21 on.
    const std::size_t small_limit = 21 + (size * 7) % 200;
    for (const std::size_t limit : {kHandOverLimit, small_limit}) {
        const std::string line = hand_over_line(sent, limit);
        if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();
        if (line.size() > limit) std::abort();
        const auto back = parse_hand_over(std::string_view(line).substr(0, line.size() - 1));
        if (!back || back->args.size() > sent.args.size()) std::abort();
        // Inputs of at most 4096 bytes, six bytes each as escapes: everything fits the real limit.
        if (limit == kHandOverLimit && size <= 4096 && back->args.size() != sent.args.size()) std::abort();
        // Valid text arrives byte for byte, the arguments that fit in their order.
        if (all_text) {
            if (!std::equal(back->args.begin(), back->args.end(), sent.args.begin())) std::abort();
            if (!back->working_dir.empty() && back->working_dir != sent.working_dir) std::abort();
        }
        // Anything else arrives as text.
        if (!is_utf8(back->working_dir)) std::abort();
        for (const auto& arg : back->args) {
            if (!is_utf8(arg)) std::abort();
        }
    }
    return 0;
}
