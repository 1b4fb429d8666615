// The stop requests as POSIX signals: SIGINT and SIGTERM reach the handlers, SIGHUP (the
// terminal or the SSH session went away) is ignored while the hooks live: the run goes on.
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "cli/interrupt_hooks.h"

namespace korvane::cli {
namespace {

static_assert(kInterruptSignal == SIGINT && kTerminateSignal == SIGTERM);

InterruptHandlers installed;

// Only async-signal-safe calls in here; errno is kept for the code the signal interrupted.
void onSignal(int signalNumber) {
  const int savedErrno = errno;
  if (signalNumber == SIGINT) {
    installed.interrupt();
  } else {
    installed.termination();
  }
  errno = savedErrno;
}

void setAction(int signalNumber, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, previous);
}

class SignalHooks final : public InterruptHooks {
 public:
  SignalHooks(void (*interruptAndTerminate)(int), void (*hangUp)(int)) : hangUp_(hangUp != nullptr) {
    setAction(SIGINT, interruptAndTerminate, &previousInt_);
    setAction(SIGTERM, interruptAndTerminate, &previousTerm_);
    if (hangUp_) setAction(SIGHUP, hangUp, &previousHup_);
  }
  ~SignalHooks() override {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    if (hangUp_) sigaction(SIGHUP, &previousHup_, nullptr);
  }
  SignalHooks(const SignalHooks&) = delete;
  SignalHooks& operator=(const SignalHooks&) = delete;

 private:
  bool hangUp_;
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
  struct sigaction previousHup_ {};
};

}  // namespace

std::unique_ptr<InterruptHooks> installInterruptHooks(const InterruptHandlers& handlers) {
  installed = handlers;
  return std::make_unique<SignalHooks>(onSignal, SIG_IGN);
}

std::unique_ptr<InterruptHooks> pauseInterruptHooks() { return std::make_unique<SignalHooks>(SIG_DFL, nullptr); }

void writeToStandardError(const char* text) {
  const auto written = ::write(STDERR_FILENO, text, std::strlen(text));
  static_cast<void>(written);
}

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace korvane::cli
