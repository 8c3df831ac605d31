/*
 * Bounded reads of a regular file, built on a positioned read that may bring fewer bytes than
 * asked. read_at repeats that read until the request is filled, the file ends or a read fails. The
 * two free functions open the file, ask for its size and let that size decide what to request.
 */
#include "platform/read_file.hpp"

#include <algorithm>
#include <utility>

#include "platform/readable_file.hpp"

namespace quorvel::platform {

std::optional<std::string> ReadableFile::read_at(std::uint64_t offset, std::size_t length, std::string& out) const {
    const std::size_t start = out.size();
    out.resize(start + length);
    std::size_t got = 0;
    while (got < length) {
        auto read = read_some(offset + got, out.data() + start + got, length - got);
        if (auto* error = std::get_if<std::string>(&read)) {
            // Keeps the bytes that came before the failure and cuts off the unfilled rest of the
            // enlarged buffer.
            out.resize(start + got);
            return *error;
        }
        if (std::get<std::size_t>(read) == 0) break;
        got += std::get<std::size_t>(read);
    }
    out.resize(start + got);
    return std::nullopt;
}

std::variant<std::string, std::string> read_whole_file(const std::filesystem::path& file, std::size_t most) {
    using Result = std::variant<std::string, std::string>;
    auto opened = ReadableFile::open(file);
    // Both alternatives are std::string, so each result must name its index; only the index tells
    // bytes from error text.
    if (auto* error = std::get_if<std::string>(&opened)) return Result(std::in_place_index<kFileError>, *error);
    const auto& readable = std::get<ReadableFile>(opened);
    std::uint64_t size = 0;
    if (auto error = readable.size(size)) return Result(std::in_place_index<kFileError>, *error);
    const std::string too_large = "larger than " + std::to_string(most) + " bytes";
    if (size > most) return Result(std::in_place_index<kFileError>, too_large);
    // One byte past what it held tells a file that grew since; past the
    // bound, one that grew too much.
    std::string bytes;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, most)) + 1;
    if (auto error = readable.read_at(0, wanted, bytes)) return Result(std::in_place_index<kFileError>, *error);
    // With size 10 and most 100, wanted is 11. Eleven bytes back mean growth, so up to 90 more are
    // read, and a total of 101 shows the bound was passed. When size equals most, the first read
    // already covered that extra byte.
    if (bytes.size() == wanted && wanted <= most) {
        if (auto error = readable.read_at(wanted, most + 1 - wanted, bytes)) {
            return Result(std::in_place_index<kFileError>, *error);
        }
    }
    if (bytes.size() > most) return Result(std::in_place_index<kFileError>, too_large);
    return Result(std::in_place_index<kFileBytes>, std::move(bytes));
}

std::variant<FileEnds, std::string> read_file_ends(const std::filesystem::path& file, std::size_t head,
                                                   std::size_t tail) {
    auto opened = ReadableFile::open(file);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    const auto& readable = std::get<ReadableFile>(opened);
    std::uint64_t size = 0;
    if (auto error = readable.size(size)) return *error;
    FileEnds ends;
    // The cast makes the sum 64 bits wide. Past this test the two reads cannot overlap and size -
    // tail cannot wrap: with head 4 and tail 4, size 8 comes whole and size 10 leaves out 2.
    if (size <= static_cast<std::uint64_t>(head) + tail) {
        if (auto error = readable.read_at(0, static_cast<std::size_t>(size), ends.start)) return *error;
        return ends;
    }
    if (auto error = readable.read_at(0, head, ends.start)) return *error;
    if (auto error = readable.read_at(size - tail, tail, ends.end)) return *error;
    ends.left_out = size - head - tail;
    return ends;
}

}  // namespace quorvel::platform
