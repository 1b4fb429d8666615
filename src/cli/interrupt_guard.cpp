#include "cli/interrupt_guard.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace korvane::cli {
namespace {

std::atomic<int> interrupts{0};
std::atomic<int> stoppedBy{0};
std::atomic<RunControl*> guardedRun{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<RunControl*>::is_always_lock_free);

void writeText(const char* text) {
  const auto written = ::write(STDERR_FILENO, text, std::strlen(text));
  static_cast<void>(written);
}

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
  writeText(text);
}

void askToStop(int signalNumber) {
  int none = 0;
  const bool first = stoppedBy.compare_exchange_strong(none, signalNumber);
  auto* run = guardedRun.load();
  if (run == nullptr) return;
  run->requestStop();
  if (!first) return;
  writeText(kStoppingPrefix);
  writeNumber(run->stopBoundSeconds());
  writeText(kStoppingSuffix);
}

// Only async-signal-safe calls in here: write and lock-free atomics. The first SIGINT only
// warns, unless a stop is already under way (SIGTERM came first): then it asks again.
void onSignal(int signalNumber) {
  const int savedErrno = errno;  // the interrupted code may be about to read it
  if (signalNumber == SIGINT && stoppedBy.load() == 0 && interrupts.fetch_add(1) == 0) {
    writeText(kInterruptWarning);
  } else {
    askToStop(signalNumber);
  }
  errno = savedErrno;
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

InterruptGuard::Paused::Paused() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGINT, &standard, &guardedInt_);
  sigaction(SIGTERM, &standard, &guardedTerm_);
}

InterruptGuard::Paused::~Paused() {
  sigaction(SIGINT, &guardedInt_, nullptr);
  sigaction(SIGTERM, &guardedTerm_, nullptr);
}

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace korvane::cli
