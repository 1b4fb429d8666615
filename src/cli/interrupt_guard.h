// Signals while the dock is being written. Stopping half-way can leave the dock without
// working firmware, so while a guard lives:
//  - SIGHUP (the terminal or the SSH session went away) is ignored: the run goes on;
//  - the first SIGINT only prints a warning;
//  - a second SIGINT, or SIGTERM, asks the run to stop at the next transfer: the update
//    stops streaming, the controller is rebooted, and the command exits with 128 + the
//    signal number (130, 143).
// SIGPIPE is ignored by the whole command line (see ignoreBrokenPipes), so a reader that
// goes away only makes writes fail.
#pragma once

#include <csignal>

#include "protocol/run_control.h"

namespace korvane::cli {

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
  // The signal that asked the run to stop (SIGINT or SIGTERM), or 0.
  static int stopSignal();

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
  struct sigaction previousHup_ {};
};

// Writes to a closed pipe or a vanished terminal fail instead of ending the process.
void ignoreBrokenPipes();

}  // namespace korvane::cli
