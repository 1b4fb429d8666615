// Ctrl-C while the dock is being written: stopping half-way can leave the dock without
// working firmware, so while a guard lives the first SIGINT only prints a warning; a second
// one ends the program as the signal normally would.
#pragma once

#include <csignal>

namespace korvane::cli {

inline constexpr const char* kInterruptWarning =
    "\nWarning: interrupting the update now can leave the dock without working firmware.\n"
    "The update goes on. Press Ctrl-C again to stop anyway.\n";

class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // How many interrupts arrived while the guard lived.
  static int interruptsSeen();

 private:
  struct sigaction previousInt_ {};
};

}  // namespace korvane::cli
