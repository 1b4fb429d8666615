// What one update run shares with the transfers it makes: a request to stop (a signal or
// the user) and the reason the run failed. The run installs it on its own thread with
// RunControl::Scope for the length of the update sequence; the channel then stops at the
// next transfer once a stop is asked for and reports how a task lost its reply, and the
// sequences report the failure that ends the run. Without a scope (a version read, the
// reboot, tests of single tasks) the channel and the sequences behave as before.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "update/failure_code.h"

namespace korvane {

// How a task's exchange with the controller ended without a reply.
enum class ReplyLoss {
  none,        // the exchange went through
  gaveUp,      // the command poll used up its attempts (the controller read busy)
  unreadable,  // the reply read failed or was too short
  gone,        // the controller left the bus
  timedOut,    // a transfer got no answer within its time bound
  stopped,     // the run was asked to stop
};

// Why a run failed, as far as it is known.
struct RunFailure {
  FailureCode code = FailureCode::none;
  std::string task{};                    // "SFWi", "SFWd", "SFWs" when a task failed
  std::optional<std::size_t> step{};     // the block (SFWd) or piece (SFWs: 0-5 signature, 6-11 key)
  std::optional<unsigned> resultCode{};  // the controller's result code, when it answered
};

class RunControl {
 public:
  // Async-signal-safe: a lock-free atomic store.
  void requestStop() noexcept { stop_.store(true); }
  bool stopRequested() const noexcept { return stop_.load(); }

  // The channel: how the current exchange lost its reply (the gravest loss of the task).
  void noteLoss(ReplyLoss loss);
  // The sequences: a task (with its retry, if any) is about to start.
  void beginTask();
  // The sequences: the run fails here. A stop, or a loss the channel noted since the task
  // began (unplug, silence), names the reason; otherwise `fallback` does. The first report
  // of a run stays.
  void fail(FailureCode fallback, std::string task = {}, std::optional<std::size_t> step = std::nullopt,
            std::optional<unsigned> resultCode = std::nullopt);
  RunFailure failure() const;

  // The control of the run on the calling thread, if any.
  static RunControl* current();

  class Scope {
   public:
    explicit Scope(RunControl& control);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RunControl* previous_;
  };

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  ReplyLoss taskLoss_ = ReplyLoss::none;
  RunFailure failure_;
};

// Starts a task on the calling thread's run, if there is one.
void beginRunTask();
// Notes a loss on the calling thread's run, if there is one.
void noteReplyLoss(ReplyLoss loss);
// True when the calling thread's run was asked to stop.
bool runStopRequested();
// Reports the failure on the calling thread's run, if there is one.
void failRun(FailureCode fallback, std::string task = {}, std::optional<std::size_t> step = std::nullopt,
             std::optional<unsigned> resultCode = std::nullopt);

}  // namespace korvane
