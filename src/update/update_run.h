// The rule every update follows, in the window and on the command line alike: keep the
// machine awake, run the signed update on the run's controller, and reboot that controller
// whatever the outcome.
#pragma once

#include <functional>
#include <span>

#include "power/sleep_inhibitor.h"
#include "protocol/controller_link.h"
#include "protocol/run_control.h"
#include "protocol/update_sequence.h"

namespace korvane {

// Holds off system sleep for the length of the flash (empty: nothing is held).
using KeepAwake = std::function<SleepInhibition()>;

// True when the update succeeded. The reboot is sent in every case, while sleep is still
// held off. With a control, the flash stops at the next transfer once a stop is asked for
// and the control tells why a failed run failed.
bool updateAndReboot(const ControllerLink& link, std::span<const std::uint8_t> image, const ProgressCallback& progress,
                     const KeepAwake& keepAwake, RunControl* control = nullptr);

}  // namespace korvane
