#pragma once
#include <cstdint>
#include <string>

#include "backend/supervision_settings.hpp"

namespace quorvel::backend {

// What a health probe found on the backend port.
enum class BackendHealth {
    Unreachable,   // no connection could be opened
    Healthy,       // the reply carries the health marker
    Unrecognised,  // connected, but the request failed or the reply lacks the marker
};

// The request texts, with the port in the Host line.
std::string health_probe_request(std::uint16_t port);
std::string shutdown_request(std::uint16_t port);

// GET /api/health on 127.0.0.1:port. The reply is read until the peer closes,
// a read times out, the reply limit is reached or the exchange's deadline
// (connect, write and read time-outs added up) passes, and searched whole
// (status line and headers included) for "runtime_kind" in double quotes.
BackendHealth probe_backend_health(std::uint16_t port, const SupervisionSettings& settings = {});

// POST /api/shutdown on 127.0.0.1:port; true when at least one byte of an
// answer arrives within the time-out, whatever it says.
bool request_backend_shutdown(std::uint16_t port, const SupervisionSettings& settings = {});

}  // namespace quorvel::backend
