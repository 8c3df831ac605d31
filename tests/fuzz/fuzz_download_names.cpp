// Choosing the file name of a download. The first byte picks the file
// system's way of counting and how many of the numbered names are taken; the
// rest is the name the web view proposes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "downloads/download_names.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel;
    if (size == 0) return 0;
    const platform::FileNameLimit limit{255, (data[0] & 1) != 0 ? platform::NameUnit::Utf16Units
                                                                : platform::NameUnit::Utf8Bytes};
    const int taken_count = data[0] >> 1;  // up to 127 names in use
    const std::string proposed(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::filesystem::path folder = "/downloads";
    std::set<std::filesystem::path> taken;
    const auto is_taken = [&](const std::filesystem::path& path) {
        // The first names asked for are in use, as if earlier downloads had them.
        if (taken.count(path) != 0) return true;
        if (static_cast<int>(taken.size()) >= taken_count) return false;
        taken.insert(path);
        return true;
    };
    const auto found = downloads::choose_download_path(folder, folder / proposed, is_taken, limit);
    // At most 127 names are in use, far fewer than there are candidates.
    if (!found) std::abort();
    const auto& chosen = *found;

    if (chosen.parent_path() != folder) std::abort();
    const std::string name = chosen.filename().string();
    if (name.empty() || name == "." || name == "..") std::abort();
    if (downloads::name_length(name, limit.unit) > limit.most) std::abort();
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) std::abort();
    }
    if (taken.count(chosen) != 0) std::abort();
    return 0;
}
