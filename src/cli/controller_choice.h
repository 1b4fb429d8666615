// Picks the controller a version read or an update works on, and reports every way that can
// fail: no dock, a dock that may not be opened (with what to do about it), or several
// controllers and no --device to choose among them (they are listed).
#pragma once

#include <optional>

#include "cli/commands.h"
#include "cli/device_session.h"

namespace korvane::cli {

struct ControllerChoice {
  std::optional<USBDevice> device;
  ExitCode problem = ExitCode::Success;  // set when there is no device
};

ControllerChoice chooseControllerFor(const DeviceSession& session, const GlobalOptions& global, Output& out);

}  // namespace korvane::cli
