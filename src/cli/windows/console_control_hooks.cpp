// The stop requests on Windows: the console's control handler, which the system calls on a
// thread of its own. Ctrl-C and Ctrl-Break mean what SIGINT means; the console closing, the
// user logging off and the system shutting down mean what SIGTERM means. For those three the
// process ends once the handler returns, so the handler waits there (as long as the system
// allows: 5 s for a closed console) for the run to stop at its task boundary and reboot the
// dock, which the guard's end tells.
#include <windows.h>

#include <io.h>

#include <atomic>
#include <cstring>

#include "cli/interrupt_hooks.h"

namespace korvane::cli {
namespace {

InterruptHandlers installed;
std::atomic<bool> guarding{false};

BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: installed.interrupt(); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      installed.termination();
      while (guarding.load()) Sleep(50);
      return TRUE;
    default: return FALSE;
  }
}

class ConsoleControlHooks final : public InterruptHooks {
 public:
  ConsoleControlHooks() {
    guarding.store(true);
    SetConsoleCtrlHandler(onControl, TRUE);
  }
  ~ConsoleControlHooks() override {
    SetConsoleCtrlHandler(onControl, FALSE);
    guarding.store(false);
  }
  ConsoleControlHooks(const ConsoleControlHooks&) = delete;
  ConsoleControlHooks& operator=(const ConsoleControlHooks&) = delete;
};

// No handler of ours while it lives: the system's default, which ends the process.
class DefaultControl final : public InterruptHooks {
 public:
  DefaultControl() : ours_(guarding.load()) {
    if (ours_) SetConsoleCtrlHandler(onControl, FALSE);
  }
  ~DefaultControl() override {
    if (ours_) SetConsoleCtrlHandler(onControl, TRUE);
  }
  DefaultControl(const DefaultControl&) = delete;
  DefaultControl& operator=(const DefaultControl&) = delete;

 private:
  bool ours_;
};

}  // namespace

std::unique_ptr<InterruptHooks> installInterruptHooks(const InterruptHandlers& handlers) {
  installed = handlers;
  return std::make_unique<ConsoleControlHooks>();
}

std::unique_ptr<InterruptHooks> pauseInterruptHooks() { return std::make_unique<DefaultControl>(); }

void writeToStandardError(const char* text) {
  const auto written = _write(2, text, static_cast<unsigned>(std::strlen(text)));
  static_cast<void>(written);
}

// Windows has no SIGPIPE: a write to a closed pipe already fails with an error.
void ignoreBrokenPipes() {}

}  // namespace korvane::cli
