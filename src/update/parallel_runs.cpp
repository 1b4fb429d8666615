#include "update/parallel_runs.h"

#include <cstdio>
#include <thread>

#include "update/controller_steps.h"
#include "update/dock_lock.h"
#include "update/failure_text.h"
#include "update/update_run.h"
#include "update/update_texts.h"

namespace korvane {

struct ParallelRuns::Dock {
  explicit Dock(USBDevice d) : device(std::move(d)) {}
  USBDevice device;
  RunControl control;
  std::atomic<int> percent{-1};
  DockRunResult result;  // written by the worker only, read once it has finished
  std::thread worker;
};

namespace {

void failWith(DockRunResult& result, FailureCode code, std::string message) {
  result.failure.code = code;
  result.message = std::move(message);
}

}  // namespace

std::string dockLabel(const USBDevice& device) {
  if (!device.location.empty()) return device.location;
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
    running_ = docks_.size();
  }
  for (auto& dock : docks_) {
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
  auto link = bindController(*driver_, dock.device.id);
  if (!link) return failWith(result, FailureCode::unplugged, "The dock left the bus before its update started.");
  // One dock alone logs exactly as a single run; several tell their lines apart.
  if (docks_.size() > 1) link->setLogLabel(dockLabel(dock.device));
  const auto lock = DockLock::tryAcquire(dock.device.node);
  if (!lock.taken()) {
    return failWith(result, lock.holder ? FailureCode::busyElsewhere : FailureCode::failed, lock.message());
  }
  result.oldVersion = readControllerVersion(*link);
  if (!result.oldVersion) return failWith(result, FailureCode::noReply, update_texts::kVersionFailedTitle);
  const auto progress = [&dock](const std::string&, double value) { dock.percent.store(static_cast<int>(value)); };
  result.updated = updateAndReboot(*link, image_.view(), progress, {}, &dock.control);
  if (result.updated) return;
  result.failure = dock.control.failure();
  if (result.failure.code == FailureCode::none) result.failure.code = FailureCode::failed;
  result.message = failureReasonText(result.failure);
  if (result.message.empty()) result.message = update_texts::kUpdateFailedMessage;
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

int ParallelRuns::percent(std::size_t i) const { return docks_.at(i)->percent.load(); }

std::vector<DockRunResult> ParallelRuns::results() const {
  std::vector<DockRunResult> all;
  all.reserve(docks_.size());
  for (const auto& dock : docks_) all.push_back(dock->result);
  return all;
}

}  // namespace korvane
