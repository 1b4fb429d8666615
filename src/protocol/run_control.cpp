#include "protocol/run_control.h"

#include <utility>

namespace korvane {
namespace {

// The run of this thread: set by RunControl::Scope, for the length of one sequence.
thread_local RunControl* currentRun = nullptr;

int gravity(ReplyLoss loss) {
  switch (loss) {
    case ReplyLoss::none: return 0;
    case ReplyLoss::gaveUp:
    case ReplyLoss::unreadable: return 1;
    case ReplyLoss::timedOut: return 2;
    case ReplyLoss::gone: return 3;
    case ReplyLoss::stopped: return 4;
  }
  return 0;
}

}  // namespace

void RunControl::noteLoss(ReplyLoss loss) {
  std::lock_guard lock(mutex_);
  if (gravity(loss) > gravity(taskLoss_)) taskLoss_ = loss;
}

void RunControl::beginTask() {
  std::lock_guard lock(mutex_);
  taskLoss_ = ReplyLoss::none;
}

void RunControl::fail(FailureCode fallback, std::string task, std::optional<std::size_t> step,
                      std::optional<unsigned> resultCode) {
  std::lock_guard lock(mutex_);
  if (failure_.code != FailureCode::none) return;
  FailureCode code = fallback;
  if (stop_.load()) {
    code = FailureCode::interrupted;
  } else if (taskLoss_ == ReplyLoss::gone) {
    code = FailureCode::unplugged;
  } else if (taskLoss_ == ReplyLoss::timedOut) {
    code = FailureCode::stoppedAnswering;
  }
  failure_ =
      RunFailure{code, std::move(task), step, code == FailureCode::controllerRefused ? resultCode : std::nullopt};
}

RunFailure RunControl::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

RunControl* RunControl::current() { return currentRun; }

RunControl::Scope::Scope(RunControl& control) : previous_(currentRun) { currentRun = &control; }

RunControl::Scope::~Scope() { currentRun = previous_; }

void beginRunTask() {
  if (auto* run = RunControl::current()) run->beginTask();
}

void noteReplyLoss(ReplyLoss loss) {
  if (loss == ReplyLoss::none) return;
  if (auto* run = RunControl::current()) run->noteLoss(loss);
}

bool runStopRequested() {
  const auto* run = RunControl::current();
  return run != nullptr && run->stopRequested();
}

void failRun(FailureCode fallback, std::string task, std::optional<std::size_t> step,
             std::optional<unsigned> resultCode) {
  if (auto* run = RunControl::current()) run->fail(fallback, std::move(task), step, resultCode);
}

}  // namespace korvane
