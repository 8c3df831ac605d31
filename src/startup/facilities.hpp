#pragma once
#include <memory>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace quorvel::startup {

// The facilities the normal mode adds, in the order it adds them.
// Single instance: a second normal-mode copy hands over to the running one
// (which brings window `main` forward) and ends with 0.
std::unique_ptr<framework::Plugin> single_instance_facility(std::vector<std::string> args);
// Shell open: `open` hands a mailto:, tel:, http: or https: address to the
// desktop's default handler; links with target _blank go the same way.
std::unique_ptr<framework::Plugin> shell_open_facility();
// Native dialogs: the page may use only `open`.
std::unique_ptr<framework::Plugin> dialog_facility();

// The address rule of shell open, as the page's rejection quotes it.
inline constexpr const char* kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
bool shell_open_allows(const std::string& address);

// The running copy's answer to a hand-over: show, unminimize and focus window
// `main`, each failure ignored. Arguments and working folder are not used.
void focus_existing_instance(const framework::AppHandle& app, const std::vector<std::string>& args,
                             const std::string& working_dir);

}  // namespace quorvel::startup
