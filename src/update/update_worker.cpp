#include "update/update_worker.h"

#include "log/console.h"
#include "log/file_logger.h"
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

FinalDialog flashDialog(bool updated, const RunControl& control) {
  if (updated) return {true, {}, {}, {}};
  auto dialog = alert(texts::kUpdateFailedTitle, texts::kUpdateFailedMessage);
  dialog.failure = control.failure();
  if (dialog.failure.code == FailureCode::none) dialog.failure.code = FailureCode::failed;
  return dialog;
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

FinalDialog dockNotTakenAlert(const DockLockAttempt& lock) {
  systemLog(lock.message());
  if (lock.holder) return alert(texts::kDockBusyTitle, lock.message(), FailureCode::busyElsewhere);
  return alert(texts::kCannotOpenDockTitle, lock.message(), FailureCode::failed);
}

}  // namespace

FinalDialog runUpdateWorker(const WorkerRequest& request, UpdateState& state, const SystemProfileSource& profile,
                            const ProgressCallback& progress, const KeepAwake& keepAwake, RunControl* control) {
  sleepSeconds(kSettleSeconds);
  systemLog(texts::kLogCheckingDevice);
  // Whatever is announced from now on, this run's transfers and its reboot go to the
  // controller found here; they fail if it goes away.
  const auto link = findController(request.dockId);
  if (!link) return noControllerAlert(request);
  // Nothing goes to a dock that another program (any user's) is updating.
  const auto lock = DockLock::tryAcquire(link->device().node);
  if (!lock.taken()) return dockNotTakenAlert(lock);
  lookUpDockInReport(profile);
  state.setStrVersion({});
  const auto version = readControllerVersion(*link);
  if (!version) {
    systemLog(texts::kLogVersionFailed);
    return alert(texts::kVersionFailedTitle, texts::kNoDockMessage, FailureCode::noReply);
  }
  state.setStrVersion(*version);
  systemLog(texts::kLogDeviceFound + *version);
  if (request.versionOnly) return alert("", texts::kCurrentVersionPrefix + *version + ".", FailureCode::none);
  RunControl own;
  RunControl& run = control != nullptr ? *control : own;
  return flashDialog(updateAndReboot(*link, request.binData.view(), progress, keepAwake, &run), run);
}

}  // namespace korvane
