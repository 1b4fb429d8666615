#include "update/update_workflow.h"

#include <mutex>
#include <utility>

#include "log/console.h"
#include "log/user_dirs.h"
#include "update/bin_file.h"
#include "update/run_guard.h"
#include "update/system_profile.h"
#include "update/typed_path.h"
#include "update/update_texts.h"
#include "update/window_link.h"

namespace korvane {

namespace texts = update_texts;

// What the worker shares with the workflow; kept alive by whichever ends last.
struct UpdateWorkflow::Shared {
  Shared(UpdateWindow& window, SystemProfileSource source) : link(window), profile(std::move(source)) {}

  WindowLink link;
  UpdateState state;
  RunGuard guard;
  SystemProfileSource profile;
  KeepAwake keepAwake;                      // set on the GUI thread before a run starts; read by its worker
  std::optional<std::uint64_t> chosenDock;  // GUI thread only; copied into each request
  AccessProbe accessProbe;                  // likewise

  // The control of the run under way (a fresh one per run).
  std::shared_ptr<RunControl> newRunControl() {
    std::lock_guard lock(controlMutex);
    control = std::make_shared<RunControl>();
    return control;
  }
  void stopRun() {
    std::lock_guard lock(controlMutex);
    if (control) control->requestStop();
  }
  bool stopping() const {
    std::lock_guard lock(controlMutex);
    return control && control->stopRequested();
  }
  int stopBoundSeconds() const {
    std::lock_guard lock(controlMutex);
    return control ? control->stopBoundSeconds() : 0;
  }

  mutable std::mutex controlMutex;
  std::shared_ptr<RunControl> control;
};

namespace {

SystemProfileSource defaultProfile() {
  return [] { return runSystemProfile(); };
}

void showFinalDialog(UpdateWindow& window, const FinalDialog& dialog) {
  if (dialog.success) {
    window.closeProgressDialog();
    window.showCustomDialog();
  } else {
    window.dialogErrorStop(dialog.title, dialog.message);
  }
}

}  // namespace

UpdateWorkflow::UpdateWorkflow(UpdateWindow& window, SystemProfileSource profile)
    : window_(window), shared_(std::make_shared<Shared>(window, profile ? std::move(profile) : defaultProfile())) {}

UpdateWorkflow::~UpdateWorkflow() {
  shared_->link.cut();
  if (!worker_.joinable()) return;
  // A worker that gave back its ticket has only its final post left; one still running
  // may take as long as an update and is left to finish alone.
  if (shared_->guard.running()) {
    worker_.detach();
  } else {
    worker_.join();
  }
}

void UpdateWorkflow::setChosenDock(std::optional<std::uint64_t> id) { shared_->chosenDock = id; }

void UpdateWorkflow::setKeepAwake(KeepAwake keepAwake) { shared_->keepAwake = std::move(keepAwake); }

void UpdateWorkflow::setAccessProbe(AccessProbe probe) { shared_->accessProbe = std::move(probe); }

bool UpdateWorkflow::runUnderWay() const { return shared_->guard.running(); }

void UpdateWorkflow::stopRun() { shared_->stopRun(); }

bool UpdateWorkflow::stopping() const { return runUnderWay() && shared_->stopping(); }

int UpdateWorkflow::stopBoundSeconds() const { return shared_->stopBoundSeconds(); }

bool UpdateWorkflow::stopRunAndWait(std::chrono::milliseconds limit) {
  stopRun();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (runUnderWay()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

UpdateState& UpdateWorkflow::state() { return shared_->state; }
const UpdateState& UpdateWorkflow::state() const { return shared_->state; }

void UpdateWorkflow::processFirmwareUpdate(bool versionOnly) {
  // One run at a time: the version query stays available during a run, and a second
  // worker would talk to the controller in the middle of the first one's update.
  if (runUnderWay()) return;
  if (!versionOnly && !loadBinForNext()) return;
  auto ticket = shared_->guard.tryStart();
  if (!ticket) return;
  systemLog(texts::kLogNextClick);
  window_.setExitEnabled(false);
  window_.setNextEnabled(false);
  // The progress window is up before the worker starts, so that no report of a quick run
  // is dropped; the worker only posts to the GUI thread, so nothing it does can come first.
  window_.showProgressDialog();
  startWorker(std::move(*ticket), versionOnly);
}

bool UpdateWorkflow::loadBinForNext() {
  const std::string typed = window_.binPathText();
  if (typed.empty()) {
    window_.showMessageBox(texts::kNoBinSelectedTitle, texts::kNoBinSelectedContent);
    return false;
  }
  const auto home = userHomeDir();
  BinFileLoad load;
  for (const auto& path : typedPathCandidates(typed, home ? home->string() : std::string())) {
    load = loadBinFile(path);
    if (load.bytes) break;
  }
  if (!load.bytes) {
    window_.showMessageBox(texts::kLoadFailedTitle, texts::kLoadFailedContent);
    return false;
  }
  shared_->state.setBinData(std::move(*load.bytes));
  return true;
}

void UpdateWorkflow::startWorker(RunGuard::Ticket ticket, bool versionOnly) {
  // The previous worker gave back its ticket, so at most its final post is left to do.
  if (worker_.joinable()) worker_.join();
  WorkerRequest request{versionOnly, {}, shared_->accessProbe};
  if (!versionOnly) request.binData = shared_->state.binImage();
  request.dockId = shared_->chosenDock;
  auto control = shared_->newRunControl();
  worker_ = std::thread([shared = shared_, ticket = std::optional(std::move(ticket)), request = std::move(request),
                         control = std::move(control)]() mutable {
    const auto progress = [&shared](const ProgressReport& report) {
      shared->link.fromWorker(
          [&](UpdateWindow& window) { window.callbackUpdateProgress(report.status, report.percent); });
    };
    FinalDialog dialog =
        runUpdateWorker(request, shared->state, shared->profile, progress, shared->keepAwake, control.get());
    // Free for the next run before the final dialog can re-enable the buttons.
    ticket.reset();
    shared->link.fromWorker([&](UpdateWindow& window) {
      window.postToMainThread([shared, dialog = std::move(dialog)] {
        shared->link.onGuiThread([&](UpdateWindow& w) { showFinalDialog(w, dialog); });
      });
    });
  });
}

}  // namespace korvane
