#pragma once

namespace quorvel::platform {

// The system's short name as reports write it: "windows", "linux".
inline constexpr const char* os_name() {
#if defined(_WIN32)
    return "windows";
#else
    return "linux";
#endif
}

}  // namespace quorvel::platform
