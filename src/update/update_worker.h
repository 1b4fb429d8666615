// The worker of one update run: everything between the button press and the final dialog
// that happens off the GUI thread. It talks to the controller, never to the window: it
// returns the final dialog for the GUI thread to show.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "power/sleep_inhibitor.h"
#include "protocol/run_control.h"
#include "protocol/update_sequence.h"
#include "update/permission_diagnosis.h"
#include "update/update_state.h"
#include "usb/bytes.h"

namespace korvane {

// The hardware report the dock lookup reads (runSystemProfile in the application).
using SystemProfileSource = std::function<std::optional<nlohmann::json>()>;

// Holds off system sleep for the length of the flash (preventSleep in the application;
// empty: nothing is held).
using KeepAwake = std::function<SleepInhibition()>;

// How a run ends: the success dialog, or a warning alert with these texts.
struct FinalDialog {
  bool success = false;
  std::string title;
  std::string message;
  RunFailure failure{};  // why the run failed (code none on success)
};

struct WorkerRequest {
  bool versionOnly = false;
  Bytes binData;  // the image to flash (Next only)
  // Asked when no controller could be found: a controller attached but not openable is
  // reported with its diagnosis instead of "No dock detected.".
  AccessProbe accessProbe{};
};

// Waits 1.0 s, finds the controller and keeps the run on it, looks the dock up in the
// hardware report, reads the version into state.strVersion and then either reports it or
// runs the signed update and reboots the controller. Blocks for the whole run.
// With a control, the flash stops at the next transfer once a stop is asked for (the reboot
// still goes out), and the final dialog says why the run failed.
FinalDialog runUpdateWorker(const WorkerRequest& request, UpdateState& state, const SystemProfileSource& profile,
                            const ProgressCallback& progress, const KeepAwake& keepAwake = {},
                            RunControl* control = nullptr);

}  // namespace korvane
