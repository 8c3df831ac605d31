#pragma once
#include <cstdint>

#include "framework/config.hpp"

namespace quorvel::startup {

// The default window icon: the first (16 x 16) image of the application icon.
framework::WindowIcon default_window_icon();

}  // namespace quorvel::startup
