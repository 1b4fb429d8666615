#include "cli/interrupt_guard.h"

#include <atomic>

namespace korvane::cli {
namespace {

std::atomic<int> interrupts{0};
std::atomic<int> stoppedBy{0};
std::atomic<RunControl*> guardedRun{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<RunControl*>::is_always_lock_free);

// The decimal digits of `value` (positive) without anything that is not async-signal-safe.
void writeNumber(int value) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && length < static_cast<int>(sizeof digits));
  char text[sizeof digits + 1] = {};
  for (int i = 0; i < length; ++i) text[i] = digits[length - 1 - i];
  writeToStandardError(text);
}

void askToStop(int signalNumber) {
  int none = 0;
  const bool first = stoppedBy.compare_exchange_strong(none, signalNumber);
  auto* run = guardedRun.load();
  if (run == nullptr) return;
  run->requestStop();
  if (!first) return;
  writeToStandardError(kStoppingPrefix);
  writeNumber(run->stopBoundSeconds());
  writeToStandardError(kStoppingSuffix);
}

// Only async-signal-safe work in here: writes and lock-free atomics. The first interrupt only
// warns, unless a stop is already under way (a termination came first): then it asks again.
void onInterrupt() {
  if (stoppedBy.load() == 0 && interrupts.fetch_add(1) == 0) {
    writeToStandardError(kInterruptWarning);
  } else {
    askToStop(kInterruptSignal);
  }
}

void onTermination() { askToStop(kTerminateSignal); }

}  // namespace

InterruptGuard::InterruptGuard(RunControl& control) {
  interrupts.store(0);
  stoppedBy.store(0);
  guardedRun.store(&control);
  hooks_ = installInterruptHooks({onInterrupt, onTermination});
}

InterruptGuard::~InterruptGuard() {
  hooks_.reset();
  guardedRun.store(nullptr);
}

int InterruptGuard::interruptsSeen() { return interrupts.load(); }

int InterruptGuard::stopSignal() { return stoppedBy.load(); }

InterruptGuard::Paused::Paused() : hooks_(pauseInterruptHooks()) {}

InterruptGuard::Paused::~Paused() = default;

}  // namespace korvane::cli
