#include "update/update_worker.h"

#include "log/console.h"
#include "log/file_logger.h"
#include "protocol/timing.h"
#include "update/controller_pin.h"
#include "update/controller_steps.h"
#include "update/dock_lock.h"
#include "update/find_item.h"
#include "update/update_texts.h"
#include "usb/ids.h"

namespace korvane {
namespace {

namespace texts = update_texts;

constexpr double kSettleSeconds = 1.0;

FinalDialog alert(std::string title, std::string message, FailureCode code = FailureCode::failed) {
  return {false, std::move(title), std::move(message), RunFailure{code, {}, std::nullopt, std::nullopt}};
}

// The dock's entry in the hardware report. Nothing reads the outcome: the controller found
// on USB is what counts, and the report may not list the dock at all.
void lookUpDockInReport(const SystemProfileSource& profile) {
  const ReportCriteria criteria{{"vendor_id_key", dockVendorIDText}};
  const auto report = profile ? profile() : std::nullopt;
  if (report) static_cast<void>(findItemFromDict(*report, criteria));
}

FinalDialog updateAndReboot(const Bytes& binData, const ProgressCallback& progress, const KeepAwake& keepAwake,
                            RunControl& control) {
  // The machine must not sleep or power off between the first block and the reboot.
  const auto awake = keepAwake ? keepAwake() : SleepInhibition{};
  const bool updated = runSecureUpdate(binData, progress, &control);
  rebootController();
  if (!updated) {
    auto dialog = alert(texts::kUpdateFailedTitle, texts::kUpdateFailedMessage);
    dialog.failure = control.failure();
    if (dialog.failure.code == FailureCode::none) dialog.failure.code = FailureCode::failed;
    return dialog;
  }
  return {true, {}, {}, {}};
}

// No controller to talk to: one that is attached but may not be opened is named with what
// to do; otherwise the no-dock alert, exactly as it always was.
FinalDialog noControllerAlert(const WorkerRequest& request) {
  systemLog(texts::kLogNoDock);
  if (auto diagnosis = request.accessProbe ? request.accessProbe() : std::nullopt) {
    systemLog(*diagnosis);
    FileLogger::shared().writeToFile(*diagnosis);  // the application log
    return alert(texts::kCannotOpenDockTitle, *diagnosis, FailureCode::permissionDenied);
  }
  return alert(texts::kNoDockTitle, texts::kNoDockMessage, FailureCode::noDock);
}

}  // namespace

FinalDialog runUpdateWorker(const WorkerRequest& request, UpdateState& state, const SystemProfileSource& profile,
                            const ProgressCallback& progress, const KeepAwake& keepAwake, RunControl* control) {
  sleepSeconds(kSettleSeconds);
  systemLog(texts::kLogCheckingDevice);
  const auto driver = findController();
  if (!driver) return noControllerAlert(request);
  // Whatever is announced from now on, this run's transfers and its reboot go to the
  // controller just found; they fail if it goes away.
  const auto pin = ControllerPin::current(driver);
  // Nothing goes to a dock that another program (any user's) is updating.
  DockHolder holder;
  const auto info = driver->deviceInfo();
  const auto lock = DockLock::tryAcquire(info ? info->location : std::string(), holder);
  if (!lock) {
    systemLog(dockBusyText(holder));
    return alert(texts::kDockBusyTitle, dockBusyText(holder), FailureCode::busyElsewhere);
  }
  lookUpDockInReport(profile);
  state.setStrVersion({});
  const auto version = readControllerVersion();
  if (!version) {
    systemLog(texts::kLogVersionFailed);
    return alert(texts::kVersionFailedTitle, texts::kNoDockMessage, FailureCode::noReply);
  }
  state.setStrVersion(*version);
  systemLog(texts::kLogDeviceFound + *version);
  if (request.versionOnly) return alert("", texts::kCurrentVersionPrefix + *version + ".", FailureCode::none);
  RunControl own;
  return updateAndReboot(request.binData, progress, keepAwake, control != nullptr ? *control : own);
}

}  // namespace korvane
