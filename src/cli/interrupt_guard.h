// Signals while a run holds the dock. Stopping half-way can leave the dock without working
// firmware, so while a guard lives:
//  - SIGHUP (the terminal or the SSH session went away) is ignored: the run goes on;
//  - the first SIGINT only prints a warning;
//  - a second SIGINT, or SIGTERM, asks the run to stop: the task in flight finishes (the
//    console says so once, with how long that can take), no further task is sent, the
//    controller is rebooted if any task went out, and the command exits with 128 + the signal
//    number (130, 143);
//  - a further SIGINT or SIGTERM ends the task's exchange after the register block in flight.
// SIGPIPE is ignored by the whole command line (see ignoreBrokenPipes), so a reader that
// goes away only makes writes fail. On Windows the console's control events stand for the
// signals (cli/interrupt_hooks.h): Ctrl-C and Ctrl-Break for SIGINT; the console closing,
// log-off and shutdown for SIGTERM.
#pragma once

#include <memory>

#include "cli/interrupt_hooks.h"
#include "protocol/run_control.h"

namespace korvane::cli {

// "Stopping after the current step (at most N s)…", on a line of its own.
inline constexpr const char* kStoppingPrefix = "\nStopping after the current step (at most ";
inline constexpr const char* kStoppingSuffix = " s)\u2026\n";

inline constexpr const char* kInterruptWarning =
    "\nWarning: interrupting the update now can leave the dock without working firmware.\n"
    "The update goes on. Press Ctrl-C again to stop anyway.\n";

class InterruptGuard {
 public:
  explicit InterruptGuard(RunControl& control);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // How many interrupts arrived while the guard lived.
  static int interruptsSeen();
  // The signal that asked the run to stop (kInterruptSignal or kTerminateSignal), or 0.
  static int stopSignal();

  // While one lives (a question on the terminal), SIGINT and SIGTERM have their default
  // effect again: nothing has been written yet, so they end the program at once.
  class Paused {
   public:
    Paused();
    ~Paused();
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

   private:
    std::unique_ptr<InterruptHooks> hooks_;
  };

 private:
  std::unique_ptr<InterruptHooks> hooks_;
};

}  // namespace korvane::cli
