// Windows holds off sleep for as long as a thread asks it to: SetThreadExecutionState with
// ES_SYSTEM_REQUIRED | ES_CONTINUOUS keeps the system awake (the display may still turn off)
// until the same thread clears it or ends. An update takes the hold on its worker thread and
// lets it go there, when the flash is over.
#include <windows.h>

#include <memory>

#include "power/sleep_inhibitor.h"

namespace korvane {
namespace {

class ExecutionStateInhibitor final : public SleepInhibitor {
 public:
  SleepInhibition acquire(std::string_view, std::string_view) override {
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
      logSleepInhibitorUnavailable("SetThreadExecutionState refused");
      return {};
    }
    return SleepInhibition([] { SetThreadExecutionState(ES_CONTINUOUS); });
  }
};

}  // namespace

std::unique_ptr<SleepInhibitor> makeSystemSleepInhibitor() { return std::make_unique<ExecutionStateInhibitor>(); }

}  // namespace korvane
