#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform {

// One argument written for a Windows command line so that the usual argument
// splitting (the C runtime's, CommandLineToArgvW) gives it back unchanged:
// left bare when it is not empty and holds no blank, tab, line feed, vertical
// tab or double quote; otherwise between double quotes, each double quote
// escaped by a backslash and the backslashes before a double quote (or
// before the closing one) doubled.
std::string quote_windows_argument(std::string_view argument);

// A whole Windows command line: the program between double quotes (its name
// is split by simpler rules that know no escapes), then each argument quoted
// as above, then the raw arguments exactly as they stand, all separated by
// one blank.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& raw_args);

}  // namespace quorvel::platform
