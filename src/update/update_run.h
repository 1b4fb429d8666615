// The rule every update follows, in the window and on the command line alike: keep the
// machine awake, run the signed update on the run's controller, and reboot that controller
// whatever the outcome, except after a stop that came before any SFW task went out, when the
// dock was not changed and nothing at all is sent.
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

struct FlashOutcome {
  bool updated = false;   // the signed update completed
  bool rebooted = false;  // DSRT went out (while sleep was still held off); not to a dock that left
  bool taskSent = false;  // an SFW task went out
};

// The run's stop request and failure record travel on the link's RunControl (`control`).
FlashOutcome secureUpdateAndReboot(const ControllerLink& link, std::span<const std::uint8_t> image,
                                   const ProgressCallback& progress, const KeepAwake& keepAwake, RunControl& control);

}  // namespace korvane
