#include "backend/wire_requests.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/loopback.hpp"
#include "support/waits.hpp"

namespace quorvel::backend {
namespace {

using namespace std::chrono_literals;
using test::PeerConnection;
using test::ScriptedListener;

// Real time-outs, so the timing cases below mean what they say.
const SupervisionSettings settings;

// For the cases that are not about time-outs: a loaded machine (or Wine) may
// take longer than the real ones to connect and answer.
SupervisionSettings roomy_settings() {
    SupervisionSettings s;
    s.probe_timeout = 10s;
    s.shutdown_timeout = 10s;
    return s;
}

TEST(WireRequests, RequestTextsCarryThePortInTheHostLine) {
    EXPECT_EQ(health_probe_request(47391), "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:47391\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(health_probe_request(47391).size(), 70u);
    EXPECT_EQ(shutdown_request(47391),
              "POST /api/shutdown HTTP/1.1\r\nHost: 127.0.0.1:47391\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(shutdown_request(47391).size(), 92u);
    EXPECT_EQ(health_probe_request(80), "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:80\r\nConnection: close\r\n\r\n");
}

TEST(WireRequests, PeersSeeExactlyTheRequestBytes) {
    ScriptedListener listener([](PeerConnection& peer) {
        peer.read_head();
        peer.send("x");
    });
    probe_backend_health(listener.port(), roomy_settings());
    request_backend_shutdown(listener.port(), roomy_settings());
    ASSERT_TRUE(test::eventually([&] { return listener.requests().size() >= 2; }));
    ASSERT_EQ(listener.requests().size(), 2u);
    EXPECT_EQ(listener.requests()[0], health_probe_request(listener.port()));
    EXPECT_EQ(listener.requests()[1], shutdown_request(listener.port()));
}

// A refused connection is the answer itself: the time-outs are made longer
// than a hang, so only a request that waited one out takes that long.
TEST(WireRequests, NothingListeningIsUnreachableAndNotAccepted) {
    const auto port = test::free_port();
    SupervisionSettings patient;
    patient.probe_timeout = 2 * test::kHangLimit;
    patient.shutdown_timeout = 2 * test::kHangLimit;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(probe_backend_health(port, patient), BackendHealth::Unreachable);
    ASSERT_LT(std::chrono::steady_clock::now() - start, test::kHangLimit);
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(request_backend_shutdown(port, patient));
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHangLimit);
}

struct ProbeCase {
    const char* name;
    std::vector<std::string> packets;  // sent one by one, a pause between them
    BackendHealth expected;
};

TEST(WireRequests, ProbeSearchesTheWholeReplyForTheQuotedKey) {
    const ProbeCase cases[] = {
        {"accept and close", {}, BackendHealth::Unrecognised},
        {"ordinary answer", {"HTTP/1.1 200 OK\r\nContent-Length: 26\r\n\r\n{\"runtime_kind\":\"desktop\"}"},
         BackendHealth::Healthy},
        {"error status with the key", {"HTTP/1.1 500 Internal Server Error\r\n\r\n{\"runtime_kind\":null}"},
         BackendHealth::Healthy},
        {"key in a header", {"HTTP/1.1 404 Not Found\r\nX-Info: \"runtime_kind\"\r\n\r\n"}, BackendHealth::Healthy},
        {"key split over packets", {"HTTP/1.1 200 OK\r\n\r\n{\"runtime", "_ki", "nd\": 1}"}, BackendHealth::Healthy},
        {"key without quotes", {"HTTP/1.1 200 OK\r\n\r\nruntime_kind: desktop"}, BackendHealth::Unrecognised},
        {"key in capitals", {"HTTP/1.1 200 OK\r\n\r\n{\"RUNTIME_KIND\":1}"}, BackendHealth::Unrecognised},
    };
    for (const auto& c : cases) {
        ScriptedListener listener([&](PeerConnection& peer) {
            peer.read_head();
            for (const auto& packet : c.packets) {
                peer.send(packet);
                std::this_thread::sleep_for(30ms);
            }
        });
        EXPECT_EQ(probe_backend_health(listener.port(), roomy_settings()), c.expected) << c.name;
    }
}

TEST(WireRequests, ProbeStopsReadingTheTimeOutAfterTheLastData) {
    ScriptedListener listener([](PeerConnection& peer) {
        peer.read_head();
        peer.send("HTTP/1.1 200 OK\r\n\r\n{\"runtime_kind\":1}");
        peer.wait_for_close(2 * test::kHangLimit);  // silent, but open
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(probe_backend_health(listener.port(), settings), BackendHealth::Healthy);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 550ms);
    // Only a probe that waited for the peer to close takes this long.
    EXPECT_LT(took, test::kHangLimit);
}

TEST(WireRequests, ProbeBoundsAReplyThatNeverEnds) {
    SupervisionSettings quick = roomy_settings();
    quick.probe_reply_limit = 64 * 1024;
    for (const bool marker_first : {true, false}) {
        std::atomic<bool> done{false};
        ScriptedListener listener([&](PeerConnection& peer) {
            peer.read_head();
            if (marker_first) peer.send("HTTP/1.1 200 OK\r\n\r\n{\"runtime_kind\":1,\"pad\":\"");
            const std::string chunk(4096, 'a');
            while (!done) peer.send(chunk);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(probe_backend_health(listener.port(), quick),
                  marker_first ? BackendHealth::Healthy : BackendHealth::Unrecognised);
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHangLimit);
        done = true;
    }
}

TEST(WireRequests, APeerThatTricklesCannotHoldAnExchangePastItsDeadline) {
    // One byte every 400 ms keeps every single read inside its time-out; the
    // exchange as a whole is bounded all the same (connect, write and read
    // time-outs added up). The time-out leaves a busy machine room to bring
    // the peer's first bytes. The peer trickles until the probe has returned,
    // or for twice a hang's time: only a probe that waited for the trickle to
    // end takes as long as a hang.
    SupervisionSettings settings;
    settings.probe_timeout = 2s;
    for (const bool marker_first : {true, false}) {
        std::atomic<bool> done{false};
        ScriptedListener listener([&](PeerConnection& peer) {
            peer.read_head();
            if (marker_first) peer.send("HTTP/1.1 200 OK\r\n\r\n{\"runtime_kind\":1,\"pad\":\"");
            const auto until = std::chrono::steady_clock::now() + 2 * test::kHangLimit;
            while (!done && std::chrono::steady_clock::now() < until) {
                peer.send("a");
                std::this_thread::sleep_for(400ms);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(probe_backend_health(listener.port(), settings),
                  marker_first ? BackendHealth::Healthy : BackendHealth::Unrecognised);
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHangLimit) << marker_first;
        done = true;
    }
}

TEST(WireRequests, ShutdownCountsOneByteWithinTheTimeOut) {
    struct Case {
        const char* name;
        std::chrono::milliseconds delay;
        // A slow machine only adds to the delay; where the byte must be in
        // time, the time-out is a hang's, which the answer or the close ends.
        std::chrono::milliseconds timeout;
        const char* answer;
        bool expected;
    };
    const Case cases[] = {
        {"one byte at once", 0ms, test::kHangLimit, "x", true},
        {"a full answer", 0ms, test::kHangLimit, "HTTP/1.1 500 Internal Server Error\r\n\r\n", true},
        {"one byte within the time-out", 250ms, test::kHangLimit, "x", true},
        {"one byte after the time-out", 800ms, settings.shutdown_timeout, "x", false},
        {"close without a byte", 0ms, test::kHangLimit, "", false},
    };
    for (const auto& c : cases) {
        ScriptedListener listener([&](PeerConnection& peer) {
            peer.read_head();
            std::this_thread::sleep_for(c.delay);
            peer.send(c.answer);
        });
        SupervisionSettings timed = settings;
        timed.shutdown_timeout = c.timeout;
        EXPECT_EQ(request_backend_shutdown(listener.port(), timed), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quorvel::backend
