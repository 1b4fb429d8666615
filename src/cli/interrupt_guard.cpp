#include "cli/interrupt_guard.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace korvane::cli {
namespace {

std::atomic<int> interrupts{0};
std::atomic<int> stoppedBy{0};
std::atomic<RunControl*> guardedRun{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<RunControl*>::is_always_lock_free);

void askToStop(int signalNumber) {
  int none = 0;
  stoppedBy.compare_exchange_strong(none, signalNumber);
  if (auto* run = guardedRun.load()) run->requestStop();
}

// Only async-signal-safe calls in here: write and lock-free atomics.
void onSignal(int signalNumber) {
  if (signalNumber == SIGINT && interrupts.fetch_add(1) == 0) {
    const auto written = ::write(STDERR_FILENO, kInterruptWarning, std::strlen(kInterruptWarning));
    static_cast<void>(written);
    return;
  }
  askToStop(signalNumber);
}

void install(int signalNumber, void (*handler)(int), struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, &previous);
}

}  // namespace

InterruptGuard::InterruptGuard(RunControl& control) {
  interrupts.store(0);
  stoppedBy.store(0);
  guardedRun.store(&control);
  install(SIGINT, onSignal, previousInt_);
  install(SIGTERM, onSignal, previousTerm_);
  install(SIGHUP, SIG_IGN, previousHup_);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
  sigaction(SIGHUP, &previousHup_, nullptr);
  guardedRun.store(nullptr);
}

int InterruptGuard::interruptsSeen() { return interrupts.load(); }

int InterruptGuard::stopSignal() { return stoppedBy.load(); }

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace korvane::cli
