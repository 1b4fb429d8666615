#include "update/update_run.h"

#include "update/controller_steps.h"

namespace korvane {

bool updateAndReboot(const ControllerLink& link, std::span<const std::uint8_t> image, const ProgressCallback& progress,
                     const KeepAwake& keepAwake, RunControl* control) {
  // The machine must not sleep or power off between the first block and the reboot.
  const auto awake = keepAwake ? keepAwake() : SleepInhibition{};
  const bool updated = runSecureUpdate(link, image, progress, control);
  rebootController(link);
  return updated;
}

}  // namespace korvane
