#include "platform/hand_over_session.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A step waits at most `idle`, and never past `end`.
milliseconds step_wait(milliseconds idle, Clock::time_point end) {
    const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
    return std::clamp(left, milliseconds(0), idle);
}

enum class LineIo { Done, Closed, TimedOut, TooLong };

LineIo as_line_io(ChannelIo io) { return io == ChannelIo::Closed ? LineIo::Closed : LineIo::TimedOut; }

LineIo write_all(HandOverChannel& channel, const std::string& data, milliseconds idle, Clock::time_point end) {
    std::size_t done = 0;
    while (done < data.size()) {
        std::size_t put = 0;
        const ChannelIo io = channel.write_some(data.data() + done, data.size() - done, put, step_wait(idle, end));
        if (io != ChannelIo::Done) return as_line_io(io);
        done += put;
    }
    return LineIo::Done;
}

// Reads up to the first line feed (left out), at most `limit` bytes; TooLong
// when they hold no line feed.
LineIo read_line(HandOverChannel& channel, std::size_t limit, milliseconds idle, Clock::time_point end,
                 std::string& line) {
    char buffer[4096];
    while (line.size() < limit) {
        std::size_t got = 0;
        const ChannelIo io =
            channel.read_some(buffer, std::min(sizeof buffer, limit - line.size()), got, step_wait(idle, end));
        if (io != ChannelIo::Done) return as_line_io(io);
        const std::string_view chunk(buffer, got);
        if (const auto at = chunk.find('\n'); at != std::string_view::npos) {
            line.append(chunk.substr(0, at));
            return LineIo::Done;
        }
        line.append(chunk);
    }
    return LineIo::TooLong;
}

// Reads and drops what the client still sends, until it closes its end: a
// copy still writing a line too long must get to read its answer.
void drain(HandOverChannel& channel, milliseconds idle, Clock::time_point end) {
    char buffer[4096];
    std::size_t got = 0;
    while (channel.read_some(buffer, sizeof buffer, got, step_wait(idle, end)) == ChannelIo::Done) {
    }
}

}  // namespace

void serve_hand_over(HandOverChannel& channel, const std::string& greeting,
                     const std::function<void(const HandOver&)>& receiver) {
    const auto end = Clock::now() + kHandOverLineTime;
    if (write_all(channel, greeting, kHandOverIdleTime, end) != LineIo::Done) return;
    std::string line;
    const LineIo io = read_line(channel, kHandOverLimit, kHandOverIdleTime, end, line);
    // A client that went quiet or away gets nothing; one that was heard
    // always gets an answer, so it never takes this copy for gone.
    if (io == LineIo::TimedOut || io == LineIo::Closed) return;
    const auto hand_over = io == LineIo::Done ? parse_hand_over(line) : std::nullopt;
    if (hand_over) receiver(*hand_over);
    const std::string answer = std::string(hand_over ? kHandOverTaken : kHandOverRefused) + "\n";
    // The receiver may have taken a while: the answer gets a fresh bound.
    const auto answer_end = std::max(end, Clock::now() + kHandOverIdleTime);
    if (write_all(channel, answer, kHandOverIdleTime, answer_end) != LineIo::Done) return;
    channel.end_writing();
    drain(channel, kHandOverIdleTime, answer_end);
}

struct HandOverServer::Shared {
    std::string greeting;
    std::function<void(const HandOver&)> receiver;
    std::mutex mutex;
    std::condition_variable freed;
    std::size_t serving = 0;
};

HandOverServer::HandOverServer(std::string greeting, std::function<void(const HandOver&)> receiver)
    : shared_(std::make_shared<Shared>()) {
    shared_->greeting = std::move(greeting);
    shared_->receiver = std::move(receiver);
}

void HandOverServer::wait_for_place() {
    std::unique_lock lock(shared_->mutex);
    shared_->freed.wait(lock, [this] { return shared_->serving < kHandOverClients; });
}

void HandOverServer::serve(std::unique_ptr<HandOverChannel> channel) {
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->serving;
    }
    auto served = [shared = shared_](HandOverChannel* client) {
        serve_hand_over(*client, shared->greeting, shared->receiver);
        delete client;
        std::lock_guard lock(shared->mutex);
        --shared->serving;
        shared->freed.notify_one();
    };
    HandOverChannel* client = channel.release();
    try {
        std::thread(served, client).detach();
    } catch (const std::system_error&) {
        // No thread to be had: served here, as one client at a time.
        served(client);
    }
}

HandOverAnswer send_hand_over(HandOverChannel& channel, const std::string& greeting, const std::string& line) {
    const auto never = Clock::time_point::max();
    // Read to its line end and no further: nothing but the greeting comes
    // before this copy has sent its line.
    std::string greeted;
    switch (read_line(channel, greeting.size(), kHandOverAnswerTime, never, greeted)) {
        case LineIo::Done:
            if (greeted + "\n" != greeting) return HandOverAnswer::Stranger;
            break;
        case LineIo::TooLong: return HandOverAnswer::Stranger;
        case LineIo::TimedOut: return HandOverAnswer::Silent;
        case LineIo::Closed: return HandOverAnswer::Gone;
    }
    LineIo io = write_all(channel, line, kHandOverAnswerTime, never);
    // A running copy that stopped reading may still have answered.
    std::string answer;
    if (io != LineIo::TimedOut) io = read_line(channel, 16, kHandOverAnswerTime, never, answer);
    if (answer == kHandOverTaken) return HandOverAnswer::Taken;
    if (answer == kHandOverRefused) return HandOverAnswer::Refused;
    if (io == LineIo::TimedOut) return HandOverAnswer::NotAnswered;
    // A copy that closes without answering is on its way out.
    return HandOverAnswer::Gone;
}

}  // namespace quorvel::platform
