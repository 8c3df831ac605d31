#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace quorvel::backend {

// The port and every time constant of backend supervision. The defaults are
// the product's values; tests hand in free ports and short durations.
struct SupervisionSettings {
    using ms = std::chrono::milliseconds;

    // Where the backend listens, on 127.0.0.1.
    std::uint16_t port = 47391;

    // Health probe: connect, write and each read.
    ms probe_timeout{600};
    // The probe stops reading here, so a peer that streams without end can
    // neither exhaust memory nor hold the caller for long.
    std::size_t probe_reply_limit = 1024 * 1024;
    // Shutdown request: connect, write and its one read.
    ms shutdown_timeout{500};

    // Waiting for a port to become free, and its pause between checks.
    ms port_free_wait{3000};
    ms port_free_poll{100};
    // The connect that tells whether anything still accepts on the port.
    ms accept_check_timeout{250};

    // Waiting for a stopped child to exit.
    ms child_exit_wait{3000};
    ms child_exit_poll{50};
    // Waiting for a launched backend to answer healthy.
    ms health_wait{150000};
    ms health_wait_poll{500};

    // Exit supervisor: one check per tick; relaunches within the window of
    // the last one count towards the crash-loop limit.
    ms supervisor_tick{1500};
    ms quick_restart_window{15000};
    std::uint32_t quick_restart_limit = 3;

    // Restart command: a child launched less than this ago is still starting.
    ms still_starting_window{150000};

    // Below this many free bytes the launch warns about disk space.
    std::uint64_t low_disk_bytes = 1024ULL * 1024 * 1024;

    // After an installer update: how long a healthy answer is waited for,
    // and the pause between probes.
    ms startup_signal_wait{180000};
    ms startup_signal_poll{1000};
};

// The settings the program's supervision uses when none are handed in: the
// product's values unless replaced before the run.
SupervisionSettings supervision_settings();
void set_supervision_settings(const SupervisionSettings& settings);

}  // namespace quorvel::backend
