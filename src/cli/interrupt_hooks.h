// How the platform delivers a request to stop, behind one small interface for InterruptGuard:
// POSIX signals (posix/signal_hooks.cpp) or the console's control handler
// (windows/console_control_hooks.cpp). Each form calls `handleInterrupt` for what Ctrl-C
// means and `handleTermination` for what SIGTERM means, and may call nothing else of ours.
#pragma once

#include <memory>

namespace korvane::cli {

// The handlers InterruptGuard gives: only async-signal-safe work inside.
struct InterruptHandlers {
  void (*interrupt)() = nullptr;    // Ctrl-C (SIGINT; CTRL_C_EVENT, CTRL_BREAK_EVENT)
  void (*termination)() = nullptr;  // SIGTERM; the console closed, log-off, shutdown
};

// The handlers in place while the object lives; what was there before comes back after.
class InterruptHooks {
 public:
  virtual ~InterruptHooks() = default;
};
std::unique_ptr<InterruptHooks> installInterruptHooks(const InterruptHandlers& handlers);

// While the object lives, Ctrl-C and termination have their default effect (the program ends).
std::unique_ptr<InterruptHooks> pauseInterruptHooks();

// Writes `text` to standard error; async-signal-safe.
void writeToStandardError(const char* text);

// Writes to a closed pipe or a vanished terminal fail instead of ending the process.
void ignoreBrokenPipes();

// The signal numbers the command's exit status is made of (128 + the number: 130, 143).
inline constexpr int kInterruptSignal = 2;   // SIGINT
inline constexpr int kTerminateSignal = 15;  // SIGTERM

}  // namespace korvane::cli
