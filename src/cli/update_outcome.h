// What an update run ended with, and how it is told: the old and the new version, or that
// the dock must be power-cycled; the window's texts for success and failure.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "cli/exit_codes.h"
#include "cli/failure.h"
#include "cli/output.h"
#include "protocol/run_control.h"

namespace korvane::cli {

// How long a rebooted controller gets to come back on the bus.
inline constexpr std::chrono::seconds kComeBackTimeout{15};

struct UpdateOutcome {
  std::string oldVersion;
  bool updated = false;                   // the signed update succeeded
  bool rebooted = false;                  // DSRT went out (not after a stop before flashing)
  bool waited = false;                    // we waited for the controller to come back (no --no-wait)
  bool cameBack = false;                  // it came back on the bus in time
  std::optional<std::string> newVersion;  // read after it came back
  RunFailure failure{};                   // why the update failed (when not updated)
  int stopSignal = 0;                     // the signal that stopped it (SIGINT, SIGTERM), or 0
};

// The failure as the documents carry it: code, step, task, block and result code.
Failure failureOf(const RunFailure& run);

ExitCode reportUpdateOutcome(const UpdateOutcome& outcome, Output& out);

// "success", or the failure code and where it happened ("controller-refused at SFWd, result 0x4").
std::string outcomeText(const UpdateOutcome& outcome);

}  // namespace korvane::cli
