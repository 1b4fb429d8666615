// Several docks updated at once: one worker thread and one bound ControllerLink per dock,
// each run taking its dock's lock (one program per dock), reading the version, and then
// following the same rule as a single run (update, always reboot). While several runs write
// the protocol log at once, every line carries its dock's location; one dock alone logs
// exactly as a single run does.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/run_control.h"
#include "protocol/update_sequence.h"
#include "update/shared_image.h"
#include "usb/driver.h"

namespace korvane {

// What became of one dock.
struct DockRunResult {
  USBDevice device;
  std::optional<std::string> oldVersion;  // nothing when it could not be read
  bool updated = false;
  bool rebooted = false;  // DSRT went out
  RunFailure failure;     // code none on success
  std::string message;    // why it failed, for people; empty on success
};

// What one dock's run reported since it was last asked: its progress reports in order (none
// before its flash started), and the version it had (empty until read).
struct DockProgress {
  std::vector<ProgressReport> reports;
  std::string oldVersion;
};

// The runs' state the caller watches while they go: one entry per dock, in the order given.
class ParallelRuns {
 public:
  ParallelRuns(std::shared_ptr<Driver> driver, std::vector<USBDevice> docks, SharedImage image);
  ~ParallelRuns();  // waits for the workers
  ParallelRuns(const ParallelRuns&) = delete;
  ParallelRuns& operator=(const ParallelRuns&) = delete;

  // Starts one worker per dock; returns at once.
  void start();
  // True once every worker has finished.
  bool finished() const;
  // Waits at most `timeout` for every worker to finish; true when they all have.
  bool waitFor(std::chrono::milliseconds timeout);
  // Asks every run to stop (again: at once): each at its next task boundary, and each dock
  // that any SFW task reached is rebooted.
  void requestStop();

  std::size_t size() const { return docks_.size(); }
  // The longest any dock's task in flight can still take, in whole seconds.
  int stopBoundSeconds() const;
  // Dock i's reports since the last call (each report once, none lost between two calls).
  DockProgress takeProgress(std::size_t i);
  // Every dock's result; call once finished().
  std::vector<DockRunResult> results() const;

 private:
  struct Dock;
  void runOne(Dock& dock);

  std::shared_ptr<Driver> driver_;
  std::vector<std::unique_ptr<Dock>> docks_;
  SharedImage image_;
  mutable std::mutex mutex_;
  std::condition_variable finishedOne_;
  std::size_t running_ = 0;
};

// The location a dock is told by: its bus location, or its ID in hexadecimal.
std::string dockLabel(const USBDevice& device);

}  // namespace korvane
