// One sentence for people on why a run failed, from the run's RunFailure: shown by the
// command line under the window's failure text, and logged by both programs.
#pragma once

#include <string>

#include "protocol/run_control.h"

namespace korvane {

// Empty when the failure carries nothing more specific than "it failed".
std::string failureReasonText(const RunFailure& failure);

}  // namespace korvane
