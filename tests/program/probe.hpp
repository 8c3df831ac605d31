#pragma once

namespace quorvel::testing {

// Hooks the test probe into window creation when QUORVEL_PROBE_SOCKET is set.
void install_probe();

}  // namespace quorvel::testing
