// What an update run ended with, and how it is told: the old and the new version, or that
// the dock must be power-cycled; the window's texts for success and failure.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "cli/exit_codes.h"
#include "cli/failure.h"
#include "cli/output.h"

namespace korvane::cli {

// How long a rebooted controller gets to come back on the bus.
inline constexpr std::chrono::seconds kComeBackTimeout{15};

struct UpdateOutcome {
  std::string oldVersion;
  bool updated = false;    // the signed update succeeded
  bool waited = false;     // we waited for the controller to come back (no --no-wait)
  bool cameBack = false;   // it came back on the bus in time
  std::optional<std::string> newVersion;  // read after it came back
  Failure failure;         // why the update failed (when not updated)
};

ExitCode reportUpdateOutcome(const UpdateOutcome& outcome, Output& out);

// "success", or the failure code and where it happened ("controller-refused at SFWd, result 0x4").
std::string outcomeText(const UpdateOutcome& outcome);

}  // namespace korvane::cli
