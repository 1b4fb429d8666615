// One update run, from the press of Next (or of the version query) to the final dialog,
// written against UpdateWindow so that it runs without a window toolkit. The GUI thread
// loads the image and hands the run to a worker thread; the worker talks to the controller
// and posts every dialog back to the GUI thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "update/run_guard.h"
#include "update/update_state.h"
#include "update/update_window.h"
#include "update/update_worker.h"

namespace korvane {

class UpdateWorkflow {
 public:
  // `profile` is the hardware report of the dock lookup; runSystemProfile() by default.
  explicit UpdateWorkflow(UpdateWindow& window, SystemProfileSource profile = {});
  // Never waits for a run under way: its worker goes on alone and no longer reaches the
  // window.
  ~UpdateWorkflow();
  UpdateWorkflow(const UpdateWorkflow&) = delete;
  UpdateWorkflow& operator=(const UpdateWorkflow&) = delete;

  // GUI thread. Next (false) or the version query (true). Returns once the run is handed
  // to the worker and the progress window is up, or after a message box when the file
  // cannot be used. Does nothing while a run is under way.
  void processFirmwareUpdate(bool versionOnly);

  // GUI thread: the dock the next runs use when several are attached (none: the driver's
  // current controller, as with one dock).
  void setChosenDock(std::optional<std::uint64_t> id);

  // Held for the length of each flash; the application passes preventSleep.
  void setKeepAwake(KeepAwake keepAwake);
  // Tells an attached controller that cannot be opened from no controller at all.
  void setAccessProbe(AccessProbe probe);

  // True from the hand-over until the worker has finished with the controller.
  bool runUnderWay() const;

  // Any thread. Asks the run under way to stop: the task in flight finishes, no further task
  // is sent, and its worker reboots the controller if any task went out. Asked again, the
  // task's exchange ends after the register block in flight.
  void stopRun();
  // True while a run under way has been asked to stop.
  bool stopping() const;
  // How long the stop of the run under way can still take at most (the task in flight), in
  // whole seconds.
  int stopBoundSeconds() const;
  // GUI thread, before the program exits: stops the run under way and waits (at most
  // `limit`) until its worker has rebooted the controller. True when no run is left.
  bool stopRunAndWait(std::chrono::milliseconds limit);

  UpdateState& state();
  const UpdateState& state() const;

 private:
  struct Shared;

  bool loadBinForNext();
  void startWorker(RunGuard::Ticket ticket, bool versionOnly);

  UpdateWindow& window_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace korvane
