// What one update run shares with the transfers it makes: a request to stop (a signal or
// the user) and the reason the run failed. The run's link carries it
// (ControllerLink::setRunControl), so every task and transfer of the run sees it.
//
// A stop never cuts a task in half: a task is its DATA write, its command write and its polls.
// The first request lets the task in flight finish as written, then no further SFW task is
// sent. A further request (a third Ctrl-C, another SIGTERM, Abort pressed again) ends the task's
// exchange after the register block in flight, never inside one.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "protocol/failure_code.h"

namespace korvane {

// How a task's exchange with the controller ended without a reply.
enum class ReplyLoss {
  none,        // the exchange went through
  gaveUp,      // the command poll used up its attempts (the controller read busy)
  unreadable,  // the reply read failed or was too short
  gone,        // the controller left the bus
  timedOut,    // a transfer got no answer within its time bound
  stopped,     // the run was asked to stop at once
};

// Why a run failed, as far as it is known.
struct RunFailure {
  FailureCode code = FailureCode::none;
  std::string task{};                    // "SFWi", "SFWd", "SFWs" when a task failed
  std::optional<std::size_t> block{};    // the SFWd block, or the SFWs piece (0-5 signature, 6-11 key)
  std::optional<unsigned> resultCode{};  // the controller's result code, when it answered
};

class RunControl {
 public:
  // Async-signal-safe (a lock-free atomic): each request goes one level further.
  void requestStop() noexcept { stops_.fetch_add(1); }
  // Asked to stop: no further SFW task is sent.
  bool stopRequested() const noexcept { return stops_.load() >= 1; }
  // Asked again: the task's exchange ends after the register block in flight.
  bool stopAtOnce() const noexcept { return stops_.load() >= 2; }

  // The channel: how the current exchange lost its reply (the gravest loss of the task).
  void noteLoss(ReplyLoss loss);
  // The sequences: a task (with its retry, if any) is about to go out; it takes at most
  // `boundSeconds` (its polls, and one transfer's time-out).
  void beginTask(int boundSeconds);
  // True once any SFW task went out to the controller in this run.
  bool taskSent() const;
  // How long the task in flight may still take at most, in whole seconds: what a stop waits
  // for before the reboot goes out (one transfer's time bound when no task is in flight).
  // Async-signal-safe (a lock-free atomic).
  int stopBoundSeconds() const noexcept;
  // For a control that stands for several runs (several docks at once): the longest of theirs.
  void setStopBoundSeconds(int seconds) noexcept { taskBoundSeconds_.store(seconds); }
  // The sequences: the run fails here. A stop, or a loss the channel noted since the task
  // began (unplug, silence), names the reason; otherwise `fallback` does. The first report
  // of a run stays.
  void fail(FailureCode fallback, std::string task = {}, std::optional<std::size_t> block = std::nullopt,
            std::optional<unsigned> resultCode = std::nullopt);
  RunFailure failure() const;

 private:
  static_assert(std::atomic<int>::is_always_lock_free);
  std::atomic<int> stops_{0};
  mutable std::mutex mutex_;
  ReplyLoss taskLoss_ = ReplyLoss::none;
  bool taskSent_ = false;
  std::atomic<int> taskBoundSeconds_{0};
  RunFailure failure_;
};

// The same for a run that may be absent (a link without a run: a version read, the reboot,
// single tasks), which is never stopping and records nothing.
inline bool stopRequested(const RunControl* run) { return run != nullptr && run->stopRequested(); }
inline bool stopAtOnce(const RunControl* run) { return run != nullptr && run->stopAtOnce(); }
// True when the run's recorded failure is a stop: the controller's own failure lines are then
// not logged (decided on the record, so a stop that lands meanwhile cannot split the two).
inline bool endedByStop(const RunControl* run) {
  return run != nullptr && run->failure().code == FailureCode::interrupted;
}
inline void noteLoss(RunControl* run, ReplyLoss loss) {
  if (run != nullptr) run->noteLoss(loss);
}
inline void beginTask(RunControl* run, int boundSeconds) {
  if (run != nullptr) run->beginTask(boundSeconds);
}
inline void failRun(RunControl* run, FailureCode fallback, std::string task = {},
                    std::optional<std::size_t> block = std::nullopt,
                    std::optional<unsigned> resultCode = std::nullopt) {
  if (run != nullptr) run->fail(fallback, std::move(task), block, resultCode);
}

}  // namespace korvane
