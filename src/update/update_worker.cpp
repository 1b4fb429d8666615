/*
 * Runs one dock run on the worker thread and turns its outcome into the dialog the GUI thread will
 * show. runUpdateWorker builds a DockRunRequest, clears the state's version text and refills it as
 * the run reports the version. It then passes the outcome to finalDialog, which chooses success,
 * the version box or a warning alert by failure code. A missing controller goes through
 * noControllerAlert, where the access probe can replace the no-dock alert.
 */
#include "update/update_worker.h"

#include "log/console.h"
#include "log/file_logger.h"
#include "update/update_texts.h"

namespace korvane {
namespace {

namespace texts = update_texts;

FinalDialog alert(std::string title, std::string message, RunFailure failure) {
  return {false, std::move(title), std::move(message), std::move(failure)};
}

// No controller to talk to: one that is attached but may not be opened is named with what
// to do; otherwise the no-dock alert.
FinalDialog noControllerAlert(const WorkerRequest& request, const RunFailure& failure) {
  systemLog(texts::kLogNoDock);
  // An unset probe, or one that returns nothing, leads to the no-dock alert with the run's own
  // failure.
  if (auto diagnosis = request.accessProbe ? request.accessProbe() : std::nullopt) {
    systemLog(*diagnosis);
    FileLogger::shared().writeToFile(*diagnosis);  // the application log
    // The failure code becomes permissionDenied, whatever code the run reported.
    return alert(texts::kCannotOpenDockTitle, *diagnosis, {FailureCode::permissionDenied});
  }
  return alert(texts::kNoDockTitle, texts::kNoDockMessage, failure);
}

FinalDialog finalDialog(const WorkerRequest& request, const DockRunOutcome& outcome) {
  switch (outcome.failure.code) {
    case FailureCode::none:
      // A successful version query still ends as an alert, so success stays false; its message
      // reads like "Current version: 1.2.3.".
      if (request.versionOnly) return alert("", texts::kCurrentVersionPrefix + *outcome.oldVersion + ".", {});
      return {outcome.updated, {}, {}, {}};
    case FailureCode::noDock: return noControllerAlert(request, outcome.failure);
    case FailureCode::busyElsewhere: return alert(texts::kDockBusyTitle, outcome.message, outcome.failure);
    case FailureCode::noReply:
      // A noReply after the version was read falls through to the generic update failure.
      if (!outcome.oldVersion) return alert(texts::kVersionFailedTitle, texts::kNoDockMessage, outcome.failure);
      break;
    case FailureCode::failed:
      if (!outcome.message.empty()) return alert(texts::kCannotOpenDockTitle, outcome.message, outcome.failure);
      break;
    default: break;
  }
  return alert(texts::kUpdateFailedTitle, texts::kUpdateFailedMessage, outcome.failure);
}

}  // namespace

FinalDialog runUpdateWorker(const WorkerRequest& request, UpdateState& state, const SystemProfileSource& profile,
                            const ProgressCallback& progress, const KeepAwake& keepAwake, RunControl* control) {
  RunControl own;
  // Without a caller's control a local one is used, which nothing outside can ask to stop.
  RunControl& run = control != nullptr ? *control : own;
  state.setStrVersion({});
  DockRunRequest dock;
  dock.dockId = request.dockId;
  dock.image = request.versionOnly ? SharedImage{} : request.binData;
  dock.settle = true;
  dock.profile = profile;
  dock.progress = progress;
  dock.keepAwake = keepAwake;
  // Sets the version as soon as runDock calls this hook, so the status line can show it during the
  // run; it always returns true.
  dock.beforeFlash = [&state](const USBDevice&, const std::string& version) {
    state.setStrVersion(version);
    return true;
  };
  const auto outcome = runDock(dock, run);
  if (outcome.oldVersion) state.setStrVersion(*outcome.oldVersion);
  return finalDialog(request, outcome);
}

}  // namespace korvane
