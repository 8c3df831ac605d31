#pragma once
#include <string>

#include "support/temp_dir.hpp"

namespace quorvel::test {

// Puts a stand-in for the desktop's opener (Linux: xdg-open; Windows: explorer) first
// on PATH for the test's lifetime; it records its arguments, each followed by
// "|". The session bus is pointed nowhere so nothing reaches a real desktop.
class FakeOpener {
public:
    FakeOpener();
    ~FakeOpener();
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // What the launcher was given, once it has run (empty when it has not
    // run within a hang's time).
    std::string recorded() const;
    // PATH without the launcher at all.
    void remove_from_path() const;

private:
    TempDir dir_;
    std::string saved_path_;
    std::string saved_bus_;
    bool had_bus_;
};

}  // namespace quorvel::test
