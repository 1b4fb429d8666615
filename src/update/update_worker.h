// The worker of one update run: everything between the button press and the final dialog
// that happens off the GUI thread. It talks to the controller, never to the window: it
// returns the final dialog for the GUI thread to show.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "protocol/run_control.h"
#include "protocol/update_sequence.h"
#include "update/dock_run.h"
#include "update/permission_diagnosis.h"
#include "update/shared_image.h"
#include "update/update_run.h"
#include "update/update_state.h"
#include "usb/bytes.h"

namespace korvane {

// How a run ends: the success dialog, or a warning alert with these texts.
struct FinalDialog {
  bool success = false;
  std::string title;
  std::string message;
  RunFailure failure{};  // why the run failed (code none on success)
};

struct WorkerRequest {
  bool versionOnly = false;
  SharedImage binData;  // the image to flash (Next only), shared read-only
  // Asked when no controller could be found: a controller attached but not openable is
  // reported with its diagnosis instead of "No dock detected.".
  AccessProbe accessProbe{};
  // The dock chosen in the window when several are attached; none: the driver's current one.
  std::optional<std::uint64_t> dockId{};
};

// The window's run on its dock (runDock with the 1.0 s wait and the dock query): reads the
// version into state.strVersion and then either reports it or runs the signed update and
// reboots the controller. Blocks for the whole run. With a control, a stop ends the run at the
// next step or task boundary, and the final dialog says why the run failed.
FinalDialog runUpdateWorker(const WorkerRequest& request, UpdateState& state, const SystemProfileSource& profile,
                            const ProgressCallback& progress, const KeepAwake& keepAwake = {},
                            RunControl* control = nullptr);

}  // namespace korvane
