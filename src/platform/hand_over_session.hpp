#pragma once
// Both ends of one single-instance connection, written once for every
// platform: each platform gives a channel that reads and writes with a bound
// on how long one step may wait.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/hand_over.hpp"

namespace quorvel::platform {

enum class ChannelIo { Done, Closed, TimedOut };

// One connected end of the channel.
class HandOverChannel {
public:
    virtual ~HandOverChannel() = default;
    // Reads what has come, waiting at most `wait` for it; Done with `got`
    // greater than 0, Closed when the other end closed or failed.
    virtual ChannelIo read_some(char* data, std::size_t size, std::size_t& got, std::chrono::milliseconds wait) = 0;
    // Writes some of `data`, waiting at most `wait` for room; Done with `put`
    // greater than 0.
    virtual ChannelIo write_some(const char* data, std::size_t size, std::size_t& put,
                                 std::chrono::milliseconds wait) = 0;
    // Tells the other end that nothing more comes from this one, where the
    // system can.
    virtual void end_writing() {}
};

// The running copy's side of one connection: greets with `greeting` (from
// greeting_line), reads the hand-over line, hands a well-formed one to
// `receiver` and answers. Every wait is bounded by how long the client
// stays silent (kHandOverIdleTime), and its whole line by kHandOverLineTime.
void serve_hand_over(HandOverChannel& channel, const std::string& greeting,
                     const std::function<void(const HandOver&)>& receiver);

// The running copy's clients, each served on a thread of its own, at most
// kHandOverClients at once, so that no client holds up another.
class HandOverServer {
public:
    HandOverServer(std::string greeting, std::function<void(const HandOver&)> receiver);
    // Returns once fewer than kHandOverClients are being served: a place
    // frees up at the latest when a client's bounds run out. Called by the
    // one thread that takes the connections, before it takes the next.
    void wait_for_place();
    // Serves `channel` on a thread of its own; the thread may outlive the
    // server.
    void serve(std::unique_ptr<HandOverChannel> channel);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// What became of a hand-over a new copy sent. Stranger: the other end
// greeted otherwise than a copy does, or sent more than a greeting without
// a line end; Silent: it said nothing within kHandOverAnswerTime. Nothing
// was sent to either.
enum class HandOverAnswer { Taken, Refused, NotAnswered, Gone, Stranger, Silent };

// The new copy's side: waits for the other end to greet with `greeting`,
// then sends `line` (from hand_over_line) and waits for the answer, each
// step at most kHandOverAnswerTime without progress.
HandOverAnswer send_hand_over(HandOverChannel& channel, const std::string& greeting, const std::string& line);

}  // namespace quorvel::platform
