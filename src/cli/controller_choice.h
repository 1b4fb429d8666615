// Picks the controller a version read or an update works on, and reports every way that can
// fail: no dock, a dock that may not be opened (with what to do about it), or several
// controllers and no --device to choose among them (they are listed).
#pragma once

#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/device_session.h"

namespace korvane::cli {

struct ControllerChoice {
  std::optional<USBDevice> device;
  ExitCode problem = ExitCode::Success;  // set when there is no device
};

ControllerChoice chooseControllerFor(const DeviceSession& session, const GlobalOptions& global, Output& out);

// The docks of an update on several: every attached one (--all) or those named by --device,
// each once; nothing with the failure recorded in `out` and its exit code in `problem`.
std::optional<std::vector<USBDevice>> chosenDocks(const DeviceSession& session, const GlobalOptions& global,
                                                  const UpdateOptions& options, Output& out, ExitCode& problem);

}  // namespace korvane::cli
