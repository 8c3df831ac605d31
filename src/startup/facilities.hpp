#pragma once
#include <memory>

#include "framework/app.hpp"

namespace quorvel::startup {

// The facilities the normal mode adds, in the order it adds them.
std::unique_ptr<framework::Plugin> single_instance_facility();
std::unique_ptr<framework::Plugin> shell_open_facility();
std::unique_ptr<framework::Plugin> dialog_facility();

}  // namespace quorvel::startup
