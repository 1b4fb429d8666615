#include "update/dock_run.h"

#include <thread>

#include "log/console.h"
#include "protocol/link_log.h"
#include "protocol/timing.h"
#include "update/controller_steps.h"
#include "update/dock_lock.h"
#include "update/find_item.h"
#include "update/update_texts.h"
#include "usb/ids.h"

namespace korvane {
namespace {

namespace texts = update_texts;

constexpr double kSettleSeconds = 1.0;
constexpr std::chrono::milliseconds kLockRetryInterval{100};

DockRunOutcome failedWith(DockRunOutcome outcome, RunControl& control, FailureCode code, std::string message = {}) {
  control.fail(code);  // a stop asked for meanwhile names the reason
  outcome.failure = control.failure();
  outcome.message = std::move(message);
  return outcome;
}

// A stop before anything was written: the dock is left as it was, nothing more is sent.
DockRunOutcome stoppedBeforeFlashing(DockRunOutcome outcome, const DockRunRequest& request, RunControl& control) {
  if (request.image) {
    ControllerLink labelled;  // only for the line's label
    labelled.setLogLabel(request.logLabel);
    sfwepLogBoth(labelled, kLogStoppedBeforeFlashing);
  }
  return failedWith(std::move(outcome), control, FailureCode::interrupted);
}

std::optional<ControllerLink> bindRunController(const DockRunRequest& request) {
  if (request.driver && request.dockId) return bindController(*request.driver, *request.dockId);
  return findController(request.dockId);
}

// The dock's entry in the hardware report. Nothing reads the outcome: the controller found
// on USB is what counts, and the report may not list the dock at all.
void lookUpDockInReport(const SystemProfileSource& profile) {
  const ReportCriteria criteria{{"vendor_id_key", dockVendorIDText}};
  const auto report = profile ? profile() : std::nullopt;
  if (report) static_cast<void>(findItemFromDict(*report, criteria));
}

// The dock's exclusion; an update waits a little for a holder that only reads a version.
DockLockAttempt takeDock(const USBDevice& device, bool wait, const RunControl& control) {
  auto attempt = DockLock::tryAcquire(device.node);
  const auto deadline = std::chrono::steady_clock::now() + kLockWaitLimit;
  while (wait && attempt.holder && !control.stopRequested() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kLockRetryInterval);
    attempt = DockLock::tryAcquire(device.node);
  }
  return attempt;
}

DockRunOutcome flash(DockRunOutcome outcome, const DockRunRequest& request, const ControllerLink& link,
                     RunControl& control) {
  const auto flashed = secureUpdateAndReboot(link, request.image.view(), request.progress, request.keepAwake, control);
  outcome.flashStarted = flashed.taskSent;
  outcome.updated = flashed.updated;
  outcome.rebooted = flashed.rebooted;
  if (!flashed.updated) {
    outcome.failure = control.failure();
    if (outcome.failure.code == FailureCode::none) outcome.failure.code = FailureCode::failed;
  }
  return outcome;
}

}  // namespace

DockRunOutcome runDock(const DockRunRequest& request, RunControl& control) {
  DockRunOutcome outcome;
  if (request.settle) {
    sleepSeconds(kSettleSeconds);
    if (control.stopRequested()) return stoppedBeforeFlashing(std::move(outcome), request, control);
    systemLog(texts::kLogCheckingDevice);
  }
  // Whatever is announced from now on, this run's transfers and its reboot go to the
  // controller found here; they fail if it goes away.
  auto link = bindRunController(request);
  if (!link) {
    const bool chosenLeft = request.driver && request.dockId;
    return failedWith(std::move(outcome), control, chosenLeft ? FailureCode::unplugged : FailureCode::noDock);
  }
  link->setLogLabel(request.logLabel);
  outcome.device = link->device();
  // Nothing goes to a dock that another program (any user's) holds.
  const auto lock = takeDock(link->device(), request.waitForLock, control);
  if (!lock.taken() && control.stopRequested()) return stoppedBeforeFlashing(std::move(outcome), request, control);
  if (!lock.taken()) {
    systemLog(lock.message());
    return failedWith(std::move(outcome), control, lock.holder ? FailureCode::busyElsewhere : FailureCode::failed,
                      lock.message());
  }
  if (request.settle) lookUpDockInReport(request.profile);
  if (control.stopRequested()) return stoppedBeforeFlashing(std::move(outcome), request, control);
  outcome.oldVersion = readControllerVersion(*link);
  if (!outcome.oldVersion) {
    systemLog(texts::kLogVersionFailed);
    return failedWith(std::move(outcome), control, FailureCode::noReply);
  }
  systemLog(texts::kLogDeviceFound + *outcome.oldVersion);
  if (!request.image) return outcome;
  if (control.stopRequested()) return stoppedBeforeFlashing(std::move(outcome), request, control);
  if (request.beforeFlash && !request.beforeFlash(link->device(), *outcome.oldVersion)) return outcome;
  if (control.stopRequested()) return stoppedBeforeFlashing(std::move(outcome), request, control);
  return flash(std::move(outcome), request, *link, control);
}

}  // namespace korvane
