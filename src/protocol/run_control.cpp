/*
 * Implements RunControl's state held under the mutex: the gravest reply loss of the current task,
 * whether any task went out, and the run's first failure. fail settles that failure by preferring
 * a stop, then an unplug, then silence over the caller's fallback.
 */
#include "protocol/run_control.h"

#include <utility>

namespace korvane {
namespace {

// A transfer that gets no answer fails after this long (the USB backend's bound).
constexpr int kTransferBoundSeconds = 5;

// Ranks losses for noteLoss: a graver loss replaces a lighter one, never the reverse. gaveUp and
// unreadable share a rank, so whichever is noted first stays.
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
  if (loss == ReplyLoss::none) return;
  std::lock_guard lock(mutex_);
  if (gravity(loss) > gravity(taskLoss_)) taskLoss_ = loss;
}

void RunControl::beginTask(int boundSeconds) {
  std::lock_guard lock(mutex_);
  // Clears the previous task's loss, so fail weighs only losses of this task.
  taskLoss_ = ReplyLoss::none;
  taskSent_ = true;
  taskBoundSeconds_.store(boundSeconds);
}

bool RunControl::taskSent() const {
  std::lock_guard lock(mutex_);
  return taskSent_;
}

int RunControl::stopBoundSeconds() const noexcept {
  const int bound = taskBoundSeconds_.load();
  // A bound of zero or less, as before any task, falls back to one transfer's bound of 5 seconds.
  return bound > 0 ? bound : kTransferBoundSeconds;
}

void RunControl::fail(FailureCode fallback, std::string task, std::optional<std::size_t> block,
                      std::optional<unsigned> resultCode) {
  std::lock_guard lock(mutex_);
  // The first recorded failure stays; later reports are dropped.
  if (failure_.code != FailureCode::none) return;
  FailureCode code = fallback;
  if (stopRequested()) {
    code = FailureCode::interrupted;
  } else if (taskLoss_ == ReplyLoss::gone) {
    code = FailureCode::unplugged;
  } else if (taskLoss_ == ReplyLoss::timedOut) {
    code = FailureCode::stoppedAnswering;
  }
  // The result code survives only as controllerRefused; a refusal turned into interrupted by a
  // stop keeps none.
  failure_ =
      RunFailure{code, std::move(task), block, code == FailureCode::controllerRefused ? resultCode : std::nullopt};
}

RunFailure RunControl::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace korvane
