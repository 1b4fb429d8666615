// Builds without libsystemd have no way to hold off sleep: say so once per run and go on.
#include "power/sleep_inhibitor.h"

#include <memory>

namespace korvane {
namespace {

class NoInhibitor final : public SleepInhibitor {
 public:
  SleepInhibition acquire(std::string_view, std::string_view) override {
    logSleepInhibitorUnavailable("built without libsystemd");
    return {};
  }
};

}  // namespace

std::unique_ptr<SleepInhibitor> makeSystemSleepInhibitor() { return std::make_unique<NoInhibitor>(); }

}  // namespace korvane
