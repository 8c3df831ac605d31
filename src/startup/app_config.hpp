#pragma once
#include "framework/config.hpp"
#include "framework/embedded_ui.hpp"

namespace quorvel::startup {

inline constexpr const char* kProductName = "Quorvel";
inline constexpr const char* kVersion = "0.2.2";
// Names the shell data folder and keys the single instance.
inline constexpr const char* kIdentifier = "app.quorvel.desktop";
inline constexpr const char* kBackendOrigin = "http://127.0.0.1:47391";

// The built-in configuration: identity, the one window, the page policy.
framework::AppConfig builtin_config();

// The application context both start modes run with; reads only constant
// data. The embedded asset record is kept inside it.
framework::ApplicationContext generated_context(const framework::EmbeddedAssets& assets);

}  // namespace quorvel::startup
