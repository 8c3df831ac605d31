// Every test program gets a backend port and a data folder of its own, so a
// test that runs the setup step never reaches the product's port, another
// test's backend or the user's own shell data folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "backend/supervision_settings.hpp"
#include "support/loopback.hpp"
#include "support/portable.hpp"

namespace {

struct IsolatedBackend {
    std::filesystem::path data_home;

    IsolatedBackend()
        : data_home(std::filesystem::temp_directory_path() / ("quorvel-data-" + std::to_string(quorvel::test::process_id()))) {
        // Linux only: Windows takes the data folder from the system.
        quorvel::test::set_env("XDG_DATA_HOME", data_home.string());
        auto settings = quorvel::backend::supervision_settings();
        settings.port = quorvel::test::free_port();
        quorvel::backend::set_supervision_settings(settings);
    }
    ~IsolatedBackend() {
        std::error_code ignored;
        std::filesystem::remove_all(data_home, ignored);
    }
};

const IsolatedBackend kIsolated;

}  // namespace
