/*
 * Runs one dock update per worker thread and lets a caller poll their progress and collect their
 * results. start sets running_ to the dock count before any worker exists. Each worker decrements
 * it under mutex_ and notifies finishedOne_ after runOne returns, so finished and waitFor see zero
 * only once every worker has written its result. Progress passes through each Dock's own mutex via
 * the callbacks set in runOne and is drained by takeProgress. results reads the result fields
 * without a lock, so it belongs after finished.
 */
#include "update/parallel_runs.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "update/dock_run.h"
#include "update/failure_text.h"
#include "update/update_texts.h"

namespace korvane {

// Each Dock is held on the heap so that the references captured by the worker lambda and the
// callbacks stay valid; its mutex also makes it neither copyable nor movable.
struct ParallelRuns::Dock {
  explicit Dock(USBDevice d) : device(std::move(d)) {}
  USBDevice device;
  RunControl control;
  mutable std::mutex progressMutex;
  DockProgress progress;  // guarded by progressMutex: the worker writes, the caller reads
  DockRunResult result;   // written by the worker only, read once it has finished
  std::thread worker;
};

namespace {

// Why the run on one dock failed, for people.
std::string messageFor(const DockRunOutcome& outcome) {
  // An outcome's own message wins; otherwise the case picks a text, ending in the generic failure
  // message when failureReasonText gives an empty one.
  if (!outcome.message.empty()) return outcome.message;
  if (outcome.failure.code == FailureCode::unplugged && !outcome.device) {
    return "The dock left the bus before its update started.";
  }
  if (outcome.failure.code == FailureCode::noReply && !outcome.oldVersion) return update_texts::kVersionFailedTitle;
  auto text = failureReasonText(outcome.failure);
  return text.empty() ? std::string(update_texts::kUpdateFailedMessage) : text;
}

}  // namespace

std::string dockLabel(const USBDevice& device) {
  if (!device.location.empty()) return device.location;
  // Nineteen bytes hold "0x", sixteen hex digits and the terminating null: id 0x2a gives
  // "0x000000000000002a".
  char text[19] = {};
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(device.id));
  return text;
}

ParallelRuns::ParallelRuns(std::shared_ptr<Driver> driver, std::vector<USBDevice> docks, SharedImage image)
    : driver_(std::move(driver)), image_(std::move(image)) {
  for (auto& device : docks) docks_.push_back(std::make_unique<Dock>(std::move(device)));
}

ParallelRuns::~ParallelRuns() {
  for (auto& dock : docks_) {
    if (dock->worker.joinable()) dock->worker.join();
  }
}

void ParallelRuns::start() {
  {
    std::lock_guard lock(mutex_);
    // Set before any worker starts, so a worker that finishes at once cannot take the count below
    // zero or let finished report true early.
    running_ = docks_.size();
  }
  for (auto& dock : docks_) {
    // Captures a raw Dock pointer; the destructor joins every worker before docks_ and its Docks
    // are destroyed.
    dock->worker = std::thread([this, d = dock.get()] {
      runOne(*d);
      std::lock_guard lock(mutex_);
      --running_;
      finishedOne_.notify_all();
    });
  }
}

void ParallelRuns::runOne(Dock& dock) {
  DockRunResult& result = dock.result;
  result.device = dock.device;
  DockRunRequest request;
  request.driver = driver_;
  request.dockId = dock.device.id;
  request.image = image_;
  // One dock alone logs exactly as a single run; several tell their lines apart.
  if (docks_.size() > 1) request.logLabel = dockLabel(dock.device);
  // Records the version under the dock's lock so that takeProgress can hand it on while the run
  // continues.
  request.beforeFlash = [&dock](const USBDevice&, const std::string& oldVersion) {
    std::lock_guard lock(dock.progressMutex);
    dock.progress.oldVersion = oldVersion;
    return true;
  };
  request.progress = [&dock](const ProgressReport& report) {
    std::lock_guard lock(dock.progressMutex);
    dock.progress.reports.push_back(report);
  };
  const auto outcome = runDock(request, dock.control);
  result.oldVersion = outcome.oldVersion;
  result.updated = outcome.updated;
  result.rebooted = outcome.rebooted;
  // On success, failure and message keep their defaults: code none and empty text.
  if (outcome.failure.code == FailureCode::none) return;
  result.failure = outcome.failure;
  result.message = messageFor(outcome);
}

bool ParallelRuns::finished() const {
  std::lock_guard lock(mutex_);
  return running_ == 0;
}

bool ParallelRuns::waitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return finishedOne_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

void ParallelRuns::requestStop() {
  for (auto& dock : docks_) dock->control.requestStop();
}

int ParallelRuns::stopBoundSeconds() const {
  int longest = 0;
  // The largest bound over all docks, or 0 when there are none.
  for (const auto& dock : docks_) longest = std::max(longest, dock->control.stopBoundSeconds());
  return longest;
}

DockProgress ParallelRuns::takeProgress(std::size_t i) {
  Dock& dock = *docks_.at(i);
  std::lock_guard lock(dock.progressMutex);
  // The reports are moved out and the vector is then cleared into a known empty state, so the next
  // call returns only reports added since; the version is copied and stays for later calls.
  DockProgress taken{std::move(dock.progress.reports), dock.progress.oldVersion};
  dock.progress.reports.clear();
  return taken;
}

std::vector<DockRunResult> ParallelRuns::results() const {
  std::vector<DockRunResult> all;
  all.reserve(docks_.size());
  for (const auto& dock : docks_) all.push_back(dock->result);
  return all;
}

}  // namespace korvane
