#pragma once
#include <memory>
#include <vector>

#include "framework/app.hpp"

namespace quorvel::framework {

// The facilities every application has: `app` (name, version, identifier),
// `event` (listen, unlisten) and the others the page may be granted, which
// provide no commands here.
std::vector<std::unique_ptr<Plugin>> builtin_facilities();

}  // namespace quorvel::framework
