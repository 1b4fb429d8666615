#include "update/update_run.h"

#include "protocol/tasks.h"
#include "update/controller_steps.h"

namespace korvane {

FlashOutcome secureUpdateAndReboot(const ControllerLink& link, std::span<const std::uint8_t> image,
                                   const ProgressCallback& progress, const KeepAwake& keepAwake, RunControl& control) {
  // The machine must not sleep or power off between the first block and the reboot.
  const auto awake = keepAwake ? keepAwake() : SleepInhibition{};
  FlashOutcome outcome;
  outcome.updated = secureUpdateInRun(link, image, progress, &control);
  outcome.taskSent = control.taskSent();
  const bool untouched = !outcome.updated && control.failure().code == FailureCode::interrupted && !outcome.taskSent;
  if (!untouched) {
    // The reboot is never stopped: it goes out on a link without the run.
    ControllerLink rebootLink = link;
    rebootLink.setRunControl(nullptr);
    outcome.rebooted = slave_reboot_sent(rebootLink, 0);
  }
  return outcome;
}

}  // namespace korvane
