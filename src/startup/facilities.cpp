#include "startup/facilities.hpp"

namespace quorvel::startup {
namespace {

// A facility whose commands have not landed yet: it is registered under its
// name, so calls reach it, and it knows none of them.
class PendingFacility final : public framework::Plugin {
public:
    explicit PendingFacility(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    bool handle(const std::string&, framework::Invocation&) override { return false; }

private:
    std::string name_;
};

}  // namespace

std::unique_ptr<framework::Plugin> single_instance_facility() {
    return std::make_unique<PendingFacility>("single-instance");
}
std::unique_ptr<framework::Plugin> shell_open_facility() { return std::make_unique<PendingFacility>("shell"); }
std::unique_ptr<framework::Plugin> dialog_facility() { return std::make_unique<PendingFacility>("dialog"); }

}  // namespace quorvel::startup
