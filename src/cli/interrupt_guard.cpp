#include "cli/interrupt_guard.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace korvane::cli {
namespace {

std::atomic<int> interrupts{0};

// Only async-signal-safe calls in here: write, signal, raise.
void onInterrupt(int signalNumber) {
  if (interrupts.fetch_add(1) == 0) {
    const auto written = ::write(STDERR_FILENO, kInterruptWarning, std::strlen(kInterruptWarning));
    static_cast<void>(written);
    return;
  }
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  interrupts.store(0);
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previousInt_);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previousInt_, nullptr);
}

int InterruptGuard::interruptsSeen() { return interrupts.load(); }

}  // namespace korvane::cli
