// One run on one dock, the same for the window, `korvane-vad update` and `update --all`:
// (the written 1.0 s wait and the dock query, when the caller turns them on,) find and bind
// the controller, take the dock's exclusion, read its version, then (when there is an image
// and the caller agrees) keep the machine awake, run the signed update and reboot the
// controller. A stop is honoured at every step: before any SFW task went out the dock is left
// as it was (no transfer after the stop, no reboot); once one went out, the task in flight
// finishes, no further task is sent and the reboot goes out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "protocol/run_control.h"
#include "protocol/update_sequence.h"
#include "update/shared_image.h"
#include "update/update_run.h"
#include "usb/driver.h"

namespace korvane {

// The hardware report the dock lookup reads (runSystemProfile in the application).
using SystemProfileSource = std::function<std::optional<nlohmann::json>()>;

// How long an update waits for a dock that another program holds for a short read (a
// listing's version read is bounded at 5 s) before it reports the dock busy.
inline constexpr std::chrono::milliseconds kLockWaitLimit{6000};

struct DockRunRequest {
  // The driver whose dock `dockId` names; none: global_driver, and without `dockId` the
  // controller usb_find finds.
  std::shared_ptr<Driver> driver{};
  std::optional<std::uint64_t> dockId{};
  SharedImage image{};  // none: the run ends after the version read
  bool settle = false;  // the 1.0 s wait and the dock query first (the window's run)
  SystemProfileSource profile{};
  bool waitForLock = true;  // wait for a short holder, up to kLockWaitLimit
  std::string logLabel{};   // set for runs on several docks at once
  ProgressCallback progress{};
  KeepAwake keepAwake{};
  // Asked with the version read, before anything is written; false ends the run there with
  // nothing sent (a dry run, a declined confirmation).
  std::function<bool(const USBDevice& device, const std::string& version)> beforeFlash{};
};

struct DockRunOutcome {
  std::optional<USBDevice> device;        // the controller the run bound, if any
  std::optional<std::string> oldVersion;  // the version read, if it succeeded
  bool flashStarted = false;              // an SFW task went out
  bool updated = false;                   // the signed update completed
  bool rebooted = false;                  // DSRT went out
  RunFailure failure{};                   // code none: no failure
  std::string message{};                  // busy or refused exclusion: what to tell the user
};

// Blocks for the whole run. `control` carries the stop request and records the failure.
DockRunOutcome runDock(const DockRunRequest& request, RunControl& control);

}  // namespace korvane
